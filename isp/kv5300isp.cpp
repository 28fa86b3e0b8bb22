// The library's C entry points over one process-wide programming session.
#include "isp/kv5300isp.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "isp/programming_session.h"

namespace {

// Built when the library loads, so that Kv5300Isp_Cancel never has to construct it (it may run in a
// signal handler).
isp::ProgrammingSession session;

isp::ProgrammingSession& Session() { return session; }

// One record per call, owned by the library; a caller reading one result is not disturbed by the next call.
Kv5300IspResult connectResult, eraseResult, programResult, verifyResult, infoResult, probeResult, blankResult,
    checkResult;
// Carries the success status, so that Kv5300Isp_LastFailure has a record to return when nothing
// has failed.
Kv5300IspResult noFailure{1, 0, ""};
// Points at one of the static records and holds no copy, so the text behind it changes when the
// same call runs again.
std::atomic<const Kv5300IspResult*> lastFailure{&noFailure};

// Devices named by Kv5300Isp_SetPortPath, by COM number 1..4; written between runs, read at connect.
std::mutex portPathsMutex;
std::string portPaths[4];

void Fill(Kv5300IspResult& record, const isp::Outcome& outcome) {
  record.status = outcome.status;
  record.reserved = 0;
  std::strncpy(record.detail, outcome.detail.c_str(), sizeof record.detail - 1);
  record.detail[sizeof record.detail - 1] = '\0';
}

const Kv5300IspResult* Record(Kv5300IspResult& record, const isp::Outcome& outcome) {
  Fill(record, outcome);
  if (outcome.status != isp::StatusSuccess) lastFailure.store(&record);
  return &record;
}

std::string PortPath(int32_t comPort) {
  if (comPort < 1 || comPort > 4) return {};
  std::lock_guard<std::mutex> lock(portPathsMutex);
  return portPaths[comPort - 1];
}

isp::ProgressSink Sink(bool report, Kv5300IspProgress progress, void* context) {
  // An empty sink stands for no reporting, so the lambda below never calls a null function.
  if (!report || !progress) return {};
  return [progress, context](int code, std::uint32_t value) {
    // The callback's non-zero answer becomes true for the session. Its third argument is fixed at
    // 0, and context is handed back untouched.
    return progress(code, static_cast<std::int32_t>(value), 0, context) != 0;
  };
}

}  // namespace

const Kv5300IspVersion* Kv5300Isp_Version(void) {
  // Built on the first call and kept, so the returned pointer stays valid. The zeroed struct
  // supplies the terminator behind the copied text.
  static Kv5300IspVersion version = [] {
    Kv5300IspVersion v{};
    std::strncpy(v.text, KV5300ISP_VERSION_TEXT, sizeof v.text - 1);
    return v;
  }();
  return &version;
}

// Belongs before the first call of a run: it clears the cancel request and points the last failure
// back at the success record.
void Kv5300Isp_BeginRun(void) {
  Session().ClearCancel();
  lastFailure.store(&noFailure);
}

// Accepts both arguments and ignores them.
void Kv5300Isp_SetOptions(int32_t, const char*) {}

const Kv5300IspResult* Kv5300Isp_Connect(double crystalMHz, int32_t comPort, int32_t baudRate, int32_t modelCode,
                                         int32_t, int32_t, int32_t, int32_t modemReset, int32_t resetPulseMs,
                                         int32_t bootDelayMs, int32_t, int32_t, void*) {
  isp::ConnectOptions o;
  o.crystalMHz = crystalMHz;
  o.comPort = comPort;
  o.portPath = PortPath(comPort);
  o.baudRate = baudRate;
  o.modelCode = modelCode;
  o.modemReset = modemReset != 0;
  o.resetPulseMs = resetPulseMs < 0 ? 0 : resetPulseMs;
  o.bootDelayMs = bootDelayMs < 0 ? 0 : bootDelayMs;
  return Record(connectResult, Session().Connect(o));
}

const Kv5300IspResult* Kv5300Isp_Erase(int32_t eraseWhat, int32_t, int32_t reportProgress, Kv5300IspProgress progress,
                                       void* context, const char* hexPath) {
  // Refused before the session is touched; -2 is the one erase choice accepted.
  if (eraseWhat != -2 || !hexPath) {
    return Record(eraseResult, {isp::StatusInvalidParameters, "erase needs -2 and a HEX file"});
  }
  return Record(eraseResult, Session().Erase(hexPath, Sink(reportProgress != 0, progress, context)));
}

const Kv5300IspResult* Kv5300Isp_Program(const char* hexPath, int32_t, int32_t, int32_t, int32_t fixVectors, int32_t,
                                         int32_t, int32_t, int32_t, int32_t, Kv5300IspProgress progress,
                                         void* context) {
  if (!hexPath) return Record(programResult, {isp::StatusHexUnopenable, "no HEX file named"});
  // There is no report flag here, so progress is reported whenever a callback is given.
  return Record(programResult, Session().Program(hexPath, fixVectors != 0, Sink(true, progress, context)));
}

const Kv5300IspResult* Kv5300Isp_Verify(const char* hexPath, int32_t reportProgress, Kv5300IspProgress progress,
                                        void* context) {
  if (!hexPath) return Record(verifyResult, {isp::StatusHexUnopenable, "no HEX file named"});
  return Record(verifyResult, Session().Verify(hexPath, Sink(reportProgress != 0, progress, context)));
}

void Kv5300Isp_Disconnect(void) { Session().Disconnect(); }

int32_t Kv5300Isp_SetPortPath(int32_t comPort, const char* path) {
  if (comPort < 1 || comPort > 4) return isp::StatusInvalidParameters;
  // Null and an empty text both clear the device stored for this port.
  const std::string device = path ? path : "";
  // Up to 999 characters are accepted; a longer path leaves the stored one unchanged.
  if (device.size() >= 1000) return isp::StatusInvalidParameters;
  std::lock_guard<std::mutex> lock(portPathsMutex);
  portPaths[comPort - 1] = device;
  return isp::StatusSuccess;
}

const Kv5300IspResult* Kv5300Isp_LastFailure(void) { return lastFailure.load(); }

const Kv5300IspResult* Kv5300Isp_TargetInfo(int32_t* partId, int32_t* bootMajor, int32_t* bootMinor) {
  isp::TargetIdentity identity;
  const isp::Outcome outcome = Session().Identify(identity);
  if (outcome.Ok()) {
    if (partId) *partId = static_cast<int32_t>(identity.partId);
    if (bootMajor) *bootMajor = identity.bootMajor;
    if (bootMinor) *bootMinor = identity.bootMinor;
  }
  return Record(infoResult, outcome);
}

const Kv5300IspResult* Kv5300Isp_Probe(int32_t comPort, int32_t baudRate) {
  Fill(probeResult, Session().Probe(comPort, PortPath(comPort), baudRate));
  return &probeResult;
}

const Kv5300IspResult* Kv5300Isp_ConnectAnyModel(int32_t comPort, int32_t baudRate, int32_t modemReset,
                                                 int32_t resetPulseMs, int32_t bootDelayMs) {
  isp::ConnectOptions o;
  o.comPort = comPort;
  o.portPath = PortPath(comPort);
  o.baudRate = baudRate;
  o.anyModel = true;
  o.modemReset = modemReset != 0;
  o.resetPulseMs = resetPulseMs < 0 ? 0 : resetPulseMs;
  o.bootDelayMs = bootDelayMs < 0 ? 0 : bootDelayMs;
  return Record(connectResult, Session().Connect(o));
}

const Kv5300IspResult* Kv5300Isp_BlankCheck(int32_t sector, int32_t* blank) {
  bool isBlank = false;
  const isp::Outcome outcome = Session().BlankCheck(sector, isBlank);
  if (outcome.Ok() && blank) *blank = isBlank ? 1 : 0;
  return Record(blankResult, outcome);
}

const Kv5300IspResult* Kv5300Isp_CheckFile(const char* hexPath, int32_t reportProgress, Kv5300IspProgress progress,
                                           void* context, uint32_t* firstDifference) {
  if (!hexPath) return Record(checkResult, {isp::StatusHexUnopenable, "no HEX file named"});
  std::uint32_t differsAt = 0;
  const isp::Outcome outcome = Session().Check(hexPath, Sink(reportProgress != 0, progress, context), differsAt);
  if (outcome.status == isp::StatusVerifyFailed && firstDifference) *firstDifference = differsAt;
  return Record(checkResult, outcome);
}

void Kv5300Isp_Cancel(void) { Session().Cancel(); }

int32_t Kv5300Isp_SetVerifyMode(int32_t mode) {
  // An unknown mode is refused and the session keeps the mode it had.
  if (mode != KV5300ISP_VERIFY_READBACK && mode != KV5300ISP_VERIFY_COMPARE) return isp::StatusInvalidParameters;
  Session().SetCompareVerify(mode == KV5300ISP_VERIFY_COMPARE);
  return isp::StatusSuccess;
}

void Kv5300Isp_LineCounts(uint64_t* written, uint64_t* read) {
  // Either pointer may be null when the caller wants only the other count.
  if (written) *written = Session().Line().BytesWritten();
  if (read) *read = Session().Line().BytesRead();
}
