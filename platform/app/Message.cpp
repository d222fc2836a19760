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

// The stored value at `index` of the named field of T's type, or an error
// (and `stored` untouched).
template <typename T>
status_t BMessage::FindStored(const char* name, int32 index, const T** stored) const {
    status_t error;
    Field* field = FindField(name, TypeOf<T>(), &error);
    if (!field)
        return error;
    if (index < 0 || size_t(index) >= field->values.size())
        return B_BAD_INDEX;
    *stored = &std::get<T>(field->values[size_t(index)]);
    return B_OK;
}

template <typename T>
status_t BMessage::FindValue(const char* name, int32 index, T* value) const {
    const T* stored = nullptr;
    status_t error = FindStored(name, index, &stored);
    if (error == B_OK && value)
        *value = *stored;
    return error;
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
//
// Each kind of entry point is defined once and stamped out, one line a type,
// for the types that take their value as it is; those that convert it (a
// C string, a pointer to a ref or a message) are written out after.

// The types whose Add takes the value as it is, each of which has a Has too.
#define PLAIN_FIELD_TYPES(X) \
    X(Int16, int16)          \
    X(Int32, int32)          \
    X(Int64, int64)          \
    X(Float, float)          \
    X(Bool, bool)            \
    X(Pointer, const void*)  \
    X(Point, BPoint)         \
    X(Rect, BRect)

#define DEFINE_ADD(Kind, T)                                   \
    status_t BMessage::Add##Kind(const char* name, T value) { \
        return AddValue(name, value);                         \
    }
PLAIN_FIELD_TYPES(DEFINE_ADD)
#undef DEFINE_ADD

status_t BMessage::AddString(const char* name, const char* value) {
    return value ? AddValue(name, std::string(value)) : B_BAD_VALUE;
}
status_t BMessage::AddString(const char* name, const BString& value) {
    return AddValue(name, std::string(value.String()));
}
status_t BMessage::AddRef(const char* name, const entry_ref* value) {
    return value ? AddValue(name, *value) : B_BAD_VALUE;
}
status_t BMessage::AddMessage(const char* name, const BMessage* value) {
    return value ? AddValue(name, *value) : B_BAD_VALUE;
}

#define DEFINE_FIND(Kind, T)                                                       \
    status_t BMessage::Find##Kind(const char* name, int32 index, T* value) const { \
        return FindValue(name, index, value);                                      \
    }
DEFINE_FIND(Int16, int16)
DEFINE_FIND(Int32, int32)
DEFINE_FIND(Int64, int64)
DEFINE_FIND(Float, float)
DEFINE_FIND(Bool, bool)
DEFINE_FIND(Ref, entry_ref)
#undef DEFINE_FIND

#define DEFINE_FIND_FIRST(Kind, T)                                    \
    status_t BMessage::Find##Kind(const char* name, T* value) const { \
        return FindValue(name, 0, value);                             \
    }
DEFINE_FIND_FIRST(Point, BPoint)
DEFINE_FIND_FIRST(Rect, BRect)
DEFINE_FIND_FIRST(Message, BMessage)
#undef DEFINE_FIND_FIRST

status_t BMessage::FindString(const char* name, int32 index, const char** value) const {
    const std::string* stored = nullptr;
    status_t error = FindStored(name, index, &stored);
    if (error == B_OK && value)
        *value = stored->c_str();
    return error;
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

#define DEFINE_HAS(Kind, T)                                         \
    bool BMessage::Has##Kind(const char* name, int32 index) const { \
        return HasValue<T>(name, index);                            \
    }
PLAIN_FIELD_TYPES(DEFINE_HAS)
DEFINE_HAS(String, std::string)
DEFINE_HAS(Ref, entry_ref)
#undef DEFINE_HAS

#define DEFINE_REPLACE(Kind, T)                                   \
    status_t BMessage::Replace##Kind(const char* name, T value) { \
        return ReplaceValue(name, value);                         \
    }
DEFINE_REPLACE(Int32, int32)
DEFINE_REPLACE(Float, float)
DEFINE_REPLACE(Bool, bool)
DEFINE_REPLACE(Point, BPoint)
#undef DEFINE_REPLACE

status_t BMessage::ReplaceString(const char* name, const char* value) {
    return value ? ReplaceValue(name, std::string(value)) : B_BAD_VALUE;
}

#undef PLAIN_FIELD_TYPES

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
