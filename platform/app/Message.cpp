// BMessage fields: each a name, one type code and a list of values of that
// type. Copying a message copies every value, nested messages included.
#include "app/Message.h"

#include <type_traits>
#include <variant>

#include "support/String.h"

using FieldValue = std::variant<int16, int32, int64, float, bool, std::string, const void*,
                                entry_ref, BPoint, BRect, BMessage>;

struct BMessage::Field {
    std::string name;
    type_code type;
    std::vector<FieldValue> values;
};

namespace {

template <typename T>
constexpr type_code TypeOf() {
    if constexpr (std::is_same_v<T, int16>)
        return B_INT16_TYPE;
    else if constexpr (std::is_same_v<T, int32>)
        return B_INT32_TYPE;
    else if constexpr (std::is_same_v<T, int64>)
        return B_INT64_TYPE;
    else if constexpr (std::is_same_v<T, float>)
        return B_FLOAT_TYPE;
    else if constexpr (std::is_same_v<T, bool>)
        return B_BOOL_TYPE;
    else if constexpr (std::is_same_v<T, std::string>)
        return B_STRING_TYPE;
    else if constexpr (std::is_same_v<T, const void*>)
        return B_POINTER_TYPE;
    else if constexpr (std::is_same_v<T, entry_ref>)
        return B_REF_TYPE;
    else if constexpr (std::is_same_v<T, BPoint>)
        return B_POINT_TYPE;
    else if constexpr (std::is_same_v<T, BRect>)
        return B_RECT_TYPE;
    else {
        static_assert(std::is_same_v<T, BMessage>);
        return B_MESSAGE_TYPE;
    }
}

}  // namespace

BMessage::BMessage() = default;

BMessage::BMessage(uint32 code) : what(code) {}

BMessage::BMessage(const BMessage& other) : what(other.what) {
    fFields.reserve(other.fFields.size());
    for (const auto& field : other.fFields)
        fFields.push_back(std::make_unique<Field>(*field));
}

BMessage& BMessage::operator=(const BMessage& other) {
    if (this != &other) {
        BMessage copy(other);
        what = copy.what;
        fFields = std::move(copy.fFields);
    }
    return *this;
}

BMessage::~BMessage() = default;

// ---- field lookup ----

BMessage::Field* BMessage::FindField(const char* name, type_code type, status_t* error) const {
    if (!name) {
        *error = B_BAD_VALUE;
        return nullptr;
    }
    for (const auto& field : fFields) {
        if (field->name != name)
            continue;
        if (type != B_ANY_TYPE && field->type != type) {
            *error = B_BAD_TYPE;
            return nullptr;
        }
        *error = B_OK;
        return field.get();
    }
    *error = B_NAME_NOT_FOUND;
    return nullptr;
}

BMessage::Field* BMessage::FieldForAdding(const char* name, type_code type, status_t* error) {
    Field* field = FindField(name, type, error);
    if (field || *error != B_NAME_NOT_FOUND)
        return field;
    fFields.push_back(std::make_unique<Field>(Field{name, type, {}}));
    *error = B_OK;
    return fFields.back().get();
}

template <typename T>
status_t BMessage::AddValue(const char* name, T value) {
    status_t error;
    Field* field = FieldForAdding(name, TypeOf<T>(), &error);
    if (!field)
        return error;
    field->values.emplace_back(std::in_place_type<T>, std::move(value));
    return B_OK;
}

template <typename T>
status_t BMessage::FindValue(const char* name, int32 index, T* value) const {
    status_t error;
    Field* field = FindField(name, TypeOf<T>(), &error);
    if (!field)
        return error;
    if (index < 0 || size_t(index) >= field->values.size())
        return B_BAD_INDEX;
    if (value)
        *value = std::get<T>(field->values[size_t(index)]);
    return B_OK;
}

template <typename T>
status_t BMessage::ReplaceValue(const char* name, T value) {
    status_t error;
    Field* field = FindField(name, TypeOf<T>(), &error);
    if (!field)
        return error;
    field->values.front() = FieldValue(std::in_place_type<T>, std::move(value));
    return B_OK;
}

template <typename T>
bool BMessage::HasValue(const char* name, int32 index) const {
    return FindValue<T>(name, index, nullptr) == B_OK;
}

// ---- typed entry points ----

status_t BMessage::AddInt16(const char* name, int16 value) {
    return AddValue(name, value);
}
status_t BMessage::AddInt32(const char* name, int32 value) {
    return AddValue(name, value);
}
status_t BMessage::AddInt64(const char* name, int64 value) {
    return AddValue(name, value);
}
status_t BMessage::AddFloat(const char* name, float value) {
    return AddValue(name, value);
}
status_t BMessage::AddBool(const char* name, bool value) {
    return AddValue(name, value);
}
status_t BMessage::AddString(const char* name, const char* value) {
    return value ? AddValue(name, std::string(value)) : B_BAD_VALUE;
}
status_t BMessage::AddString(const char* name, const BString& value) {
    return AddValue(name, std::string(value.String()));
}
status_t BMessage::AddPointer(const char* name, const void* value) {
    return AddValue(name, value);
}
status_t BMessage::AddRef(const char* name, const entry_ref* value) {
    return value ? AddValue(name, *value) : B_BAD_VALUE;
}
status_t BMessage::AddPoint(const char* name, BPoint value) {
    return AddValue(name, value);
}
status_t BMessage::AddRect(const char* name, BRect value) {
    return AddValue(name, value);
}
status_t BMessage::AddMessage(const char* name, const BMessage* value) {
    return value ? AddValue(name, *value) : B_BAD_VALUE;
}

status_t BMessage::FindInt16(const char* name, int32 index, int16* value) const {
    return FindValue(name, index, value);
}
status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const {
    return FindValue(name, index, value);
}
status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const {
    return FindValue(name, index, value);
}
status_t BMessage::FindFloat(const char* name, int32 index, float* value) const {
    return FindValue(name, index, value);
}
status_t BMessage::FindBool(const char* name, int32 index, bool* value) const {
    return FindValue(name, index, value);
}
status_t BMessage::FindString(const char* name, int32 index, const char** value) const {
    status_t error;
    Field* field = FindField(name, B_STRING_TYPE, &error);
    if (!field)
        return error;
    if (index < 0 || size_t(index) >= field->values.size())
        return B_BAD_INDEX;
    if (value)
        *value = std::get<std::string>(field->values[size_t(index)]).c_str();
    return B_OK;
}
status_t BMessage::FindString(const char* name, BString* value) const {
    const char* text;
    status_t error = FindString(name, 0, &text);
    if (error == B_OK && value)
        value->SetTo(text);
    return error;
}
status_t BMessage::FindPointer(const char* name, int32 index, void** value) const {
    const void* pointer = nullptr;
    status_t error = FindValue(name, index, &pointer);
    if (error == B_OK && value)
        *value = const_cast<void*>(pointer);
    return error;
}
status_t BMessage::FindRef(const char* name, int32 index, entry_ref* value) const {
    return FindValue(name, index, value);
}
status_t BMessage::FindPoint(const char* name, BPoint* value) const {
    return FindValue(name, 0, value);
}
status_t BMessage::FindRect(const char* name, BRect* value) const {
    return FindValue(name, 0, value);
}
status_t BMessage::FindMessage(const char* name, BMessage* value) const {
    return FindValue(name, 0, value);
}

bool BMessage::HasInt16(const char* name, int32 index) const {
    return HasValue<int16>(name, index);
}
bool BMessage::HasInt32(const char* name, int32 index) const {
    return HasValue<int32>(name, index);
}
bool BMessage::HasInt64(const char* name, int32 index) const {
    return HasValue<int64>(name, index);
}
bool BMessage::HasFloat(const char* name, int32 index) const {
    return HasValue<float>(name, index);
}
bool BMessage::HasBool(const char* name, int32 index) const {
    return HasValue<bool>(name, index);
}
bool BMessage::HasString(const char* name, int32 index) const {
    return HasValue<std::string>(name, index);
}
bool BMessage::HasPointer(const char* name, int32 index) const {
    return HasValue<const void*>(name, index);
}
bool BMessage::HasRef(const char* name, int32 index) const {
    return HasValue<entry_ref>(name, index);
}
bool BMessage::HasPoint(const char* name, int32 index) const {
    return HasValue<BPoint>(name, index);
}
bool BMessage::HasRect(const char* name, int32 index) const {
    return HasValue<BRect>(name, index);
}

status_t BMessage::ReplaceInt32(const char* name, int32 value) {
    return ReplaceValue(name, value);
}
status_t BMessage::ReplaceFloat(const char* name, float value) {
    return ReplaceValue(name, value);
}
status_t BMessage::ReplaceBool(const char* name, bool value) {
    return ReplaceValue(name, value);
}
status_t BMessage::ReplaceString(const char* name, const char* value) {
    return value ? ReplaceValue(name, std::string(value)) : B_BAD_VALUE;
}
status_t BMessage::ReplacePoint(const char* name, BPoint value) {
    return ReplaceValue(name, value);
}

// ---- whole-message queries ----

status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const {
    status_t error;
    Field* field = FindField(name, B_ANY_TYPE, &error);
    if (!field)
        return error;
    if (type)
        *type = field->type;
    if (count)
        *count = int32(field->values.size());
    return B_OK;
}

int32 BMessage::CountNames(type_code type) const {
    int32 count = 0;
    for (const auto& field : fFields)
        count += (type == B_ANY_TYPE || field->type == type) ? 1 : 0;
    return count;
}

bool BMessage::IsEmpty() const {
    return fFields.empty();
}

status_t BMessage::RemoveName(const char* name) {
    if (!name)
        return B_BAD_VALUE;
    auto removed = std::erase_if(fFields, [&](const auto& field) { return field->name == name; });
    return removed ? B_OK : B_NAME_NOT_FOUND;
}

status_t BMessage::MakeEmpty() {
    fFields.clear();
    return B_OK;
}
