#include "support/String.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

BString::BString(const char* text, int32 maxLength) {
    if (text && maxLength > 0) {
        fText.assign(text, strnlen(text, size_t(maxLength)));
    }
}

BString& BString::SetTo(const char* text) {
    fText = text ? text : "";
    return *this;
}

BString& BString::Append(const char* text) {
    if (text) {
        fText += text;
    }
    return *this;
}

BString& BString::Append(const char* text, int32 length) {
    if (text && length > 0) {
        fText.append(text, strnlen(text, size_t(length)));
    }
    return *this;
}

BString& BString::Truncate(int32 newLength) {
    if (newLength >= 0 && size_t(newLength) < fText.size()) {
        fText.resize(size_t(newLength));
    }
    return *this;
}

BString& BString::operator<<(char c) {
    fText += c;
    return *this;
}

BString& BString::operator<<(int32 value) {
    fText += std::to_string(value);
    return *this;
}

BString& BString::operator<<(uint32 value) {
    fText += std::to_string(value);
    return *this;
}

BString& BString::operator<<(int64 value) {
    fText += std::to_string(value);
    return *this;
}

BString& BString::operator<<(uint64 value) {
    fText += std::to_string(value);
    return *this;
}

BString& BString::operator<<(float value) {
    return *this << double(value);
}

BString& BString::operator<<(double value) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.2f", value);
    fText += buffer;
    return *this;
}
