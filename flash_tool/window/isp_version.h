// kv5300_isp's version and the metadata that goes with it.
#pragma once

namespace IspVersion {

constexpr char ProgramName[] = "kv5300_isp";
constexpr char ProgramVersion[] = "1.5.2009.2";
// The version as the window shows it.
constexpr char ShownVersion[] = "1.05.2009.2";
constexpr char FileDescription[] = "kv5300_isp Programming Tool";
constexpr char ProductName[] = "kv5300_isp Application";
constexpr char Comments[] = "Requires Dip Switch 1 down";
constexpr char PrivateBuild[] = "Factory Use Only";
constexpr char SpecialBuild[] = "Factory Use Only";

}  // namespace IspVersion
