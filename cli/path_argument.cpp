// Lossless argv decoding and the way back to bytes.
#include "cli/path_argument.h"

#include <unistd.h>

#include <vector>

namespace {

constexpr char16_t EscapeBase = 0xDC00;

// The length of a valid UTF-8 sequence at text (at most left bytes), 0 when there is none.
int Utf8Length(const unsigned char* text, std::size_t left, char32_t& code) {
  const unsigned char lead = text[0];
  int length = 0;
  char32_t low = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, low = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, low = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, low = 0x10000;
  } else {
    return 0;
  }
  if (left < static_cast<std::size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (text[i] & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not valid UTF-8.
  if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

QString Decode(const char* argument) {
  const auto* text = reinterpret_cast<const unsigned char*>(argument);
  std::size_t size = 0;
  while (text[size]) ++size;
  QString decoded;
  for (std::size_t i = 0; i < size;) {
    char32_t code = 0;
    const int length = Utf8Length(text + i, size - i, code);
    if (length == 0) {
      decoded.append(QChar(static_cast<char16_t>(EscapeBase + text[i])));
      ++i;
      continue;
    }
    decoded.append(QString::fromUcs4(&code, 1));
    i += static_cast<std::size_t>(length);
  }
  return decoded;
}

// Lexical clean-up of an absolute path.
std::string CleanAbsolute(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string clean;
  for (const std::string& part : parts) clean += "/" + part;
  return clean.empty() ? "/" : clean;
}

}  // namespace

QStringList ArgumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(Decode(argv[i]));
  return arguments;
}

std::string PathBytes(const QString& argument) {
  std::string bytes;
  for (qsizetype i = 0; i < argument.size(); ++i) {
    const char16_t unit = argument.at(i).unicode();
    // A lone low surrogate from Decode stands for one byte; a real character cannot be one.
    if (unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF) {
      bytes.push_back(static_cast<char>(unit - EscapeBase));
      continue;
    }
    const bool pair = QChar::isHighSurrogate(unit) && i + 1 < argument.size() &&
                      QChar::isLowSurrogate(argument.at(i + 1).unicode());
    bytes += QString(argument.mid(i, pair ? 2 : 1)).toStdString();
    if (pair) ++i;
  }
  return bytes;
}

std::string AbsolutePathBytes(const QString& argument) { return AbsolutePathBytes(PathBytes(argument)); }

std::string AbsolutePathBytes(const std::string& path) {
  if (path.empty()) return path;
  if (path.front() == '/') return CleanAbsolute(path);
  std::vector<char> folder(4096);
  if (!::getcwd(folder.data(), folder.size())) return path;
  return CleanAbsolute(std::string(folder.data()) + "/" + path);
}
