// The configuration program's version and the metadata that goes with it.
#pragma once

namespace ConfigVersion {

constexpr char ProgramName[] = "kv5300_config_app";
constexpr char ProgramVersion[] = "1.0.0.3";
constexpr char FileDescription[] = "kv5300_config_app MFC Application";
constexpr char ProductName[] = "kv5300_config_app Application";
constexpr char Comments[] = "April 16, 2010";
constexpr char CompanyName[] = "Korveline";
constexpr char LegalCopyright[] = "Copyright (C) 2010 Korveline";

}  // namespace ConfigVersion
