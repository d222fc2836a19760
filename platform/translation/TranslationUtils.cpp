#include "translation/TranslationUtils.h"

#include "storage/Entry.h"

BBitmap* BTranslationUtils::GetBitmap(const entry_ref* ref, BTranslatorRoster* roster) {
    return ref ? GetBitmap(ref->path.c_str(), roster) : nullptr;
}

BBitmap* BTranslationUtils::GetBitmap(const char*, BTranslatorRoster*) { return nullptr; }
