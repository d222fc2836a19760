// The settings codec's source over an open BFile: each Read is one call on the
// file, as the format's field-by-field layout expects.
#pragma once

#include "prefs/SettingsCodec.h"
#include "storage/File.h"

class SettingsFileSource : public SettingsSource {
public:
    explicit SettingsFileSource(BFile& file) : fFile(file) {}
    ssize_t Read(void* buffer, size_t size) override { return fFile.Read(buffer, size); }

private:
    BFile& fFile;
};
