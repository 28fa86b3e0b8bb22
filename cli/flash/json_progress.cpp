// JSON progress lines of kv5300 flash.
#include "cli/flash/json_progress.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "flash_tool/job_messages.h"

namespace {
QString Text(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }
}  // namespace

const char* StageName(std::uintptr_t stage) {
  static const char* const names[] = {"connect", "erase", "program", "verify"};
  return stage < 4 ? names[stage] : "unknown";
}

void JsonProgress::Emit(QJsonObject object) {
  object.insert("port", Text(run_.port));
  const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), out_);
  std::fputc('\n', out_);
  // A line's controller reads as the run goes: every object leaves at once.
  std::fflush(out_);
}

void JsonProgress::Start() {
  QJsonArray files;
  for (const NamedFile& f : run_.files) files.append(QJsonObject{{"file", Text(f.label)}, {"path", Text(f.path)}});
  Emit({{"event", "start"},
        {"model", Text(run_.model)},
        {"baud", run_.baud},
        {"verify", Text(run_.verify)},
        {"files", files}});
}

void JsonProgress::OnProgress(std::uintptr_t code, std::intptr_t value) {
  const ProgressStep step = tracker_.Step(code, value);
  const QString file = step.file ? Text(step.file->label) : QString();
  if (step.phaseStarts) Emit({{"event", "phase"}, {"file", file}, {"phase", step.phase}});
  QJsonObject progress{{"event", "progress"},
                       {"file", file},
                       {"phase", step.phase},
                       {"address", static_cast<qint64>(step.address)},
                       {"percent", step.percent}};
  if (code == ProgressErasingSector) progress.insert("sector", static_cast<qint64>(step.value));
  Emit(progress);
}

void JsonProgress::Failure(const std::string& stage, std::int32_t status, const std::string& text,
                           const std::string& detail, double seconds) {
  Emit({{"event", "failure"},
        {"stage", Text(stage)},
        {"status", status},
        {"text", Text(text)},
        {"detail", Text(detail)},
        {"seconds", seconds}});
}

void JsonProgress::Done(const std::string& text, double seconds) {
  Emit({{"event", "done"}, {"text", Text(text)}, {"seconds", seconds}});
}
