// BString: a growable text that the kits and the add-on build labels with.
#pragma once

#include <string>

#include "support/SupportDefs.h"

class BString {
public:
    BString() = default;
    BString(const char* text) : fText(text ? text : "") {}
    BString(const char* text, int32 maxLength);

    const char* String() const { return fText.c_str(); }
    int32 Length() const { return int32(fText.size()); }
    bool IsEmpty() const { return fText.empty(); }

    BString& SetTo(const char* text);
    BString& Append(const char* text);
    BString& Append(const char* text, int32 length);
    BString& Truncate(int32 newLength);

    BString& operator=(const char* text) { return SetTo(text); }
    BString& operator+=(const char* text) { return Append(text); }
    BString& operator+=(const BString& other) { return Append(other.String(), other.Length()); }

    // Appending numbers writes them in decimal; floats with two decimals.
    BString& operator<<(const char* text) { return Append(text); }
    BString& operator<<(const BString& other) { return *this += other; }
    BString& operator<<(char c);
    BString& operator<<(int32 value);
    BString& operator<<(uint32 value);
    BString& operator<<(int64 value);
    BString& operator<<(uint64 value);
    BString& operator<<(float value);
    BString& operator<<(double value);

    bool operator==(const BString& other) const { return fText == other.fText; }
    bool operator==(const char* text) const { return fText == (text ? text : ""); }
    bool operator!=(const BString& other) const { return !(*this == other); }
    bool operator<(const BString& other) const { return fText < other.fText; }

private:
    std::string fText;
};
