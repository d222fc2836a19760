// BMessage: a code (`what`) and typed, named fields. Messages are copied when
// posted; a looper owns the copies in its queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interface/Point.h"
#include "interface/Rect.h"
#include "storage/Entry.h"
#include "support/SupportDefs.h"

class BString;

class BMessage {
public:
    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);
    BMessage& operator=(const BMessage& other);
    ~BMessage();

    uint32 what = 0;

    // Adding appends a value to the named field (creating it); a field holds
    // values of one type only (B_BAD_TYPE otherwise).
    status_t AddInt16(const char* name, int16 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddFloat(const char* name, float value);
    status_t AddBool(const char* name, bool value);
    status_t AddString(const char* name, const char* value);
    status_t AddString(const char* name, const BString& value);
    status_t AddPointer(const char* name, const void* value);
    status_t AddRef(const char* name, const entry_ref* value);
    status_t AddPoint(const char* name, BPoint value);
    status_t AddRect(const char* name, BRect value);
    status_t AddMessage(const char* name, const BMessage* value);

    // Finding fails with B_NAME_NOT_FOUND, B_BAD_TYPE or B_BAD_INDEX and
    // leaves the output untouched.
    status_t FindInt16(const char* name, int16* value) const { return FindInt16(name, 0, value); }
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t FindInt32(const char* name, int32* value) const { return FindInt32(name, 0, value); }
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt64(const char* name, int64* value) const { return FindInt64(name, 0, value); }
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindFloat(const char* name, float* value) const { return FindFloat(name, 0, value); }
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindBool(const char* name, bool* value) const { return FindBool(name, 0, value); }
    status_t FindBool(const char* name, int32 index, bool* value) const;
    // The text stays owned by the message.
    status_t FindString(const char* name, const char** value) const {
        return FindString(name, 0, value);
    }
    status_t FindString(const char* name, int32 index, const char** value) const;
    status_t FindString(const char* name, BString* value) const;
    status_t FindPointer(const char* name, void** value) const {
        return FindPointer(name, 0, value);
    }
    status_t FindPointer(const char* name, int32 index, void** value) const;
    status_t FindRef(const char* name, entry_ref* value) const { return FindRef(name, 0, value); }
    status_t FindRef(const char* name, int32 index, entry_ref* value) const;
    status_t FindPoint(const char* name, BPoint* value) const;
    status_t FindRect(const char* name, BRect* value) const;
    status_t FindMessage(const char* name, BMessage* value) const;

    bool HasInt16(const char* name, int32 index = 0) const;
    bool HasInt32(const char* name, int32 index = 0) const;
    bool HasInt64(const char* name, int32 index = 0) const;
    bool HasFloat(const char* name, int32 index = 0) const;
    bool HasBool(const char* name, int32 index = 0) const;
    bool HasString(const char* name, int32 index = 0) const;
    bool HasPointer(const char* name, int32 index = 0) const;
    bool HasRef(const char* name, int32 index = 0) const;
    bool HasPoint(const char* name, int32 index = 0) const;
    bool HasRect(const char* name, int32 index = 0) const;

    // Replacing changes the first value of an existing field of that type.
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceFloat(const char* name, float value);
    status_t ReplaceBool(const char* name, bool value);
    status_t ReplaceString(const char* name, const char* value);
    status_t ReplacePoint(const char* name, BPoint value);

    status_t GetInfo(const char* name, type_code* type, int32* count = nullptr) const;
    int32 CountNames(type_code type = B_ANY_TYPE) const;
    bool IsEmpty() const;
    status_t RemoveName(const char* name);
    status_t MakeEmpty();

private:
    struct Field;
    Field* FindField(const char* name, type_code type, status_t* error) const;
    Field* FieldForAdding(const char* name, type_code type, status_t* error);
    // The typed entry points all go through these (defined in Message.cpp).
    template <typename T>
    status_t AddValue(const char* name, T value);
    template <typename T>
    status_t FindStored(const char* name, int32 index, const T** stored) const;
    template <typename T>
    status_t FindValue(const char* name, int32 index, T* value) const;
    template <typename T>
    status_t ReplaceValue(const char* name, T value);
    template <typename T>
    bool HasValue(const char* name, int32 index) const;

    std::vector<std::unique_ptr<Field>> fFields;
};
