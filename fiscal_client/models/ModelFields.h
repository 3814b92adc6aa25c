#pragma once
// The family rules of the REST models in one place. Each model lists its
// members once, in declaration order, in a static template
//     template <class Self, class V> static void Members(Self& self, V& visit);
// and the four operations walk that list with the visitors below. A member is
// one of:
//     Opt<T>         optional, with its is-set flag beside the value
//     T              required: always written, read without a presence test
//     Opt<vector>    optional list: emptiness decides writing; reading leaves the flag
//     vector         required list: written also when empty
//     Opt<TextMap>   map: written when set and not empty; read only when the
//                    model passes it without the NotRead tag
// Tags after a member say how its answer value is read:
//     Unused         the register never acts on the member, so a value that
//                    would be an error (a wrong kind, a null number) gives
//                    its empty value with the flag clear, and so does every
//                    member inside it: one odd member never costs the answer
//     CheckedText    a text the register acts on: a value that is neither a
//                    string nor null is an error, not the empty text
//     NumberOrText   a text that processors also send as a number: a number
//                    reads as its decimal digits
#include <cpprest/json.h>

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "fiscal_client/models/ModelBase.h"

namespace io::swagger::client::model {

template <class T>
struct Opt {
    T value{};
    bool isSet = false;

    Opt() = default;
    explicit Opt(T initial) : value(std::move(initial)) {}
    void set(T v) {
        value = std::move(v);
        isSet = true;
    }
};

using TextMap = std::map<std::string, std::string>;
struct NotRead {};  // tag: a map the model writes but never reads
struct Unused {};
struct CheckedText {};
struct NumberOrText {};

namespace fields {

template <class T>
struct IsModelPtr : std::false_type {};
template <class M>
struct IsModelPtr<std::shared_ptr<M>> : std::is_base_of<ModelBase, M> {};

// ---- values to JSON and back ------------------------------------------------

inline web::json::value ToJson(const std::string& v) { return ModelBase::ValueToJson(v); }
inline web::json::value ToJson(int32_t v) { return ModelBase::ValueToJson(v); }
inline web::json::value ToJson(int64_t v) { return ModelBase::ValueToJson(v); }
inline web::json::value ToJson(double v) { return ModelBase::ValueToJson(v); }
inline web::json::value ToJson(const utility::datetime& v) { return ModelBase::ValueToJson(v); }
template <class M>
web::json::value ToJson(const std::shared_ptr<M>& v) {
    return ModelBase::ValueToJson(v);
}
template <class E>
web::json::value ToJson(const std::vector<E>& list) {
    auto array = web::json::value::array(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        array[i] = ToJson(list[i]);
    return array;
}
inline web::json::value ToJson(const TextMap& map) {
    auto object = web::json::value::object();
    for (const auto& [key, text] : map)
        object[key] = web::json::value::string(text);
    return object;
}

inline void FromJson(const web::json::value& j, std::string& out) { out = ModelBase::JsonToText(j); }
inline void FromJson(const web::json::value& j, int32_t& out) { out = ModelBase::JsonToInt32(j); }
inline void FromJson(const web::json::value& j, int64_t& out) { out = ModelBase::JsonToInt64(j); }
inline void FromJson(const web::json::value& j, double& out) { out = ModelBase::JsonToDouble(j); }
inline void FromJson(const web::json::value& j, utility::datetime& out) { out = ModelBase::JsonToDateTime(j); }
// A nested model: null gives an empty pointer, anything but an object is an
// error, or an empty pointer when read leniently.
template <class M>
void FromJson(const web::json::value& j, std::shared_ptr<M>& out, bool lenient = false) {
    if (j.is_null() || (lenient && !j.is_object())) {
        out.reset();
        return;
    }
    if (!j.is_object())
        throw web::json::json_exception("not an object");
    auto model = std::make_shared<M>();
    model->ReadJsonWith(j, lenient);
    out = model;
}
template <class T>
void FromJson(const web::json::value& j, T& out, bool) {
    FromJson(j, out);
}
// Each element on its own; read leniently, anything but an array is the empty list.
template <class E>
void FromJson(const web::json::value& j, std::vector<E>& out, bool lenient = false) {
    out.clear();
    if (lenient && !j.is_array())
        return;
    for (const auto& element : j.as_array()) {
        E item{};
        FromJson(element, item, lenient);
        out.push_back(std::move(item));
    }
}
// Each member must be a string; a name already present keeps its first value.
inline void FromJson(const web::json::value& j, TextMap& out) {
    TextMap map;
    for (const auto& [key, text] : j.as_object())
        map.emplace(key, text.as_string());
    out = std::move(map);
}

inline void FromPart(const std::shared_ptr<HttpContent>& p, std::string& out) { out = ModelBase::PartToText(p); }
inline void FromPart(const std::shared_ptr<HttpContent>& p, int32_t& out) { out = ModelBase::PartToInt32(p); }
inline void FromPart(const std::shared_ptr<HttpContent>& p, int64_t& out) { out = ModelBase::PartToInt64(p); }
inline void FromPart(const std::shared_ptr<HttpContent>& p, double& out) { out = ModelBase::PartToDouble(p); }
inline void FromPart(const std::shared_ptr<HttpContent>& p, utility::datetime& out) {
    out = ModelBase::PartToDateTime(p);
}

inline web::json::value Field(const web::json::value& object, const std::string& key) {
    return object.has_field(key) ? object.at(key) : web::json::value::null();
}

inline std::string DottedPrefix(std::string prefix) {
    if (!prefix.empty() && prefix.back() != '.')
        prefix += '.';
    return prefix;
}

// ---- the four walks ---------------------------------------------------------

class JsonWriter {
public:
    web::json::value object = web::json::value::object();

    template <class T>
    void operator()(const std::string& key, const Opt<T>& m) {
        if (m.isSet)
            object[key] = ToJson(m.value);
    }
    template <class E>
    void operator()(const std::string& key, const Opt<std::vector<E>>& m) {
        if (!m.value.empty())
            object[key] = ToJson(m.value);
    }
    void operator()(const std::string& key, const Opt<TextMap>& m) {
        if (m.isSet && !m.value.empty())
            object[key] = ToJson(m.value);
    }
    template <class T>
    void operator()(const std::string& key, const T& m) {
        object[key] = ToJson(m);
    }
    template <class T, class... Tags>
        requires(sizeof...(Tags) > 0)
    void operator()(const std::string& key, const T& m, Tags...) {
        (*this)(key, m);
    }
};

template <class... Tags>
constexpr bool Tagged(auto tag) {
    return (std::is_same_v<Tags, decltype(tag)> || ...);
}

// With lenient set (inside an Unused member) every member is read as if it
// were tagged Unused.
class JsonReader {
public:
    explicit JsonReader(const web::json::value& json, bool lenient = false) : json_(json), lenient_(lenient) {}

    template <class T, class... Tags>
    void operator()(const std::string& key, T& m, Tags...) {
        if constexpr (Tagged<Tags...>(NotRead{})) {
            return;
        } else if (lenient_ || Tagged<Tags...>(Unused{})) {
            try {
                Read<Tags...>(key, m, true);
            } catch (const std::exception&) {
                m = T{};
            }
        } else {
            Read<Tags...>(key, m, false);
        }
    }

private:
    template <class... Tags, class T>
    void Read(const std::string& key, Opt<T>& m, bool lenient) {
        if (!json_.has_field(key))
            return;
        const auto& j = json_.at(key);
        if constexpr (IsModelPtr<T>::value) {
            if (j.is_null())
                return;
        }
        T value{};
        ReadValue<Tags...>(j, value, lenient);
        m.set(std::move(value));
    }
    template <class... Tags, class E>
    void Read(const std::string& key, Opt<std::vector<E>>& m, bool lenient) {
        m.value.clear();
        if (json_.has_field(key))
            FromJson(json_.at(key), m.value, lenient);
    }
    template <class... Tags>
    void Read(const std::string& key, Opt<TextMap>& m, bool) {
        if (!json_.has_field(key) || json_.at(key).is_null())
            return;
        TextMap map;
        FromJson(json_.at(key), map);
        m.set(std::move(map));
    }
    template <class... Tags, class T>
    void Read(const std::string& key, T& m, bool lenient) {
        ReadValue<Tags...>(Field(json_, key), m, lenient);
    }

    template <class... Tags, class T>
    static void ReadValue(const web::json::value& j, T& out, bool lenient) {
        if constexpr (std::is_same_v<T, std::string>) {
            if (Tagged<Tags...>(NumberOrText{}) && j.is_number()) {
                out = j.is_integer() ? std::to_string(j.as_number().to_int64()) : j.serialize();
                return;
            }
            if (Tagged<Tags...>(CheckedText{}) && !j.is_string() && !j.is_null())
                throw web::json::json_exception("not a string");
        }
        FromJson(j, out, lenient);
    }

    const web::json::value& json_;
    bool lenient_;
};

// Reads what it can: a member that fails keeps its value and the walk goes on.
// The first failure is kept as "key: why".
class TolerantJsonReader {
public:
    explicit TolerantJsonReader(const web::json::value& json) : reader_(json) {}
    std::string firstFailure;

    template <class T, class... Tags>
    void operator()(const std::string& key, T& m, Tags... tags) {
        try {
            reader_(key, m, tags...);
        } catch (const std::exception& e) {
            if (firstFailure.empty())
                firstFailure = key + ": " + e.what();
        }
    }

private:
    JsonReader reader_;
};

class PartsWriter {
public:
    PartsWriter(const std::shared_ptr<MultipartFormData>& container, const std::string& prefix)
        : container_(container), prefix_(DottedPrefix(prefix)) {}

    template <class T>
    void operator()(const std::string& key, const Opt<T>& m) {
        if (m.isSet)
            (*this)(key, m.value);
    }
    template <class E>
    void operator()(const std::string& key, const Opt<std::vector<E>>& m) {
        (*this)(key, m.value);
    }
    void operator()(const std::string&, const Opt<TextMap>&) {}
    template <class T, class... Tags>
        requires(sizeof...(Tags) > 0)
    void operator()(const std::string& key, const T& m, Tags...) {
        (*this)(key, m);
    }
    template <class E>
    void operator()(const std::string& key, const std::vector<E>& list) {
        if (!list.empty())
            container_->add(ModelBase::ValueToPart(prefix_ + key, ToJson(list), "application/json"));
    }
    template <class M>
    void operator()(const std::string& key, const std::shared_ptr<M>& model) {
        if (model)
            model->WriteParts(container_, key + ".");
    }
    template <class T>
    void operator()(const std::string& key, const T& value) {
        container_->add(ModelBase::ValueToPart(prefix_ + key, value));
    }

private:
    std::shared_ptr<MultipartFormData> container_;
    std::string prefix_;
};

class PartsReader {
public:
    PartsReader(const std::shared_ptr<MultipartFormData>& container, const std::string& prefix)
        : container_(container), prefix_(DottedPrefix(prefix)) {}

    template <class T>
    void operator()(const std::string& key, Opt<T>& m) {
        if (!container_->hasContent(prefix_ + key))
            return;
        T value{};
        Read(key, value);
        m.set(std::move(value));
    }
    template <class E>
    void operator()(const std::string& key, Opt<std::vector<E>>& m) {
        Read(key, m.value);
    }
    void operator()(const std::string&, Opt<TextMap>&) {}
    template <class T>
    void operator()(const std::string& key, T& m) {
        Read(key, m);
    }
    template <class T, class... Tags>
        requires(sizeof...(Tags) > 0)
    void operator()(const std::string& key, T& m, Tags...) {
        (*this)(key, m);
    }

private:
    template <class E>
    void Read(const std::string& key, std::vector<E>& list) {
        list.clear();
        if (container_->hasContent(prefix_ + key))
            FromJson(web::json::value::parse(ModelBase::PartToText(container_->getContent(prefix_ + key))), list);
    }
    template <class M>
    void Read(const std::string& key, std::shared_ptr<M>& model) {
        model = std::make_shared<M>();
        model->ReadParts(container_, key + ".");
    }
    template <class T>
    void Read(const std::string& key, T& value) {
        FromPart(container_->getContent(prefix_ + key), value);
    }

    std::shared_ptr<MultipartFormData> container_;
    std::string prefix_;
};

}  // namespace fields

// The five operations of a model whose members are listed in Members().
#define SWAGGER_MODEL_OPERATIONS(Model)                                                                   \
    void Model::CheckValues() {}                                                                          \
    web::json::value Model::WriteJson() const {                                                           \
        fields::JsonWriter writer;                                                                        \
        Members(*this, writer);                                                                           \
        return writer.object;                                                                             \
    }                                                                                                     \
    void Model::ReadJson(const web::json::value& json) { ReadJsonWith(json, false); }                     \
    void Model::ReadJsonWith(const web::json::value& json, bool lenient) {                                \
        fields::JsonReader reader(json, lenient);                                                         \
        Members(*this, reader);                                                                           \
    }                                                                                                     \
    void Model::WriteParts(std::shared_ptr<MultipartFormData> multipart, const std::string& prefix) const { \
        fields::PartsWriter writer(multipart, prefix);                                                    \
        Members(*this, writer);                                                                           \
    }                                                                                                     \
    void Model::ReadParts(std::shared_ptr<MultipartFormData> multipart, const std::string& prefix) {      \
        fields::PartsReader reader(multipart, prefix);                                                    \
        Members(*this, reader);                                                                           \
    }

#define SWAGGER_MODEL_DECLARATIONS                                                                     \
    void CheckValues() override;                                                                       \
    web::json::value WriteJson() const override;                                                       \
    void ReadJson(const web::json::value& json) override;                                              \
    /* leniently: every member as if it were tagged Unused */                                           \
    void ReadJsonWith(const web::json::value& json, bool lenient);                                     \
    void WriteParts(std::shared_ptr<MultipartFormData> multipart, const std::string& prefix) const override; \
    void ReadParts(std::shared_ptr<MultipartFormData> multipart, const std::string& prefix) override;

// Accessors: getX/setX for every member; xIsSet/unsetX for optional ones.
// Text, numbers and date-times are returned by value, lists and maps by reference.
#define SWAGGER_OPTIONAL(Type, Name, name)                                  \
public:                                                                     \
    Type get##Name() const { return m_##name.value; }                       \
    void set##Name(const Type& value) { m_##name.set(value); }              \
    bool name##IsSet() const { return m_##name.isSet; }                     \
    void unset##Name() { m_##name.isSet = false; }                          \
                                                                            \
private:                                                                    \
    Opt<Type> m_##name;

#define SWAGGER_OPTIONAL_REF(Type, Name, name)                              \
public:                                                                     \
    Type& get##Name() { return m_##name.value; }                            \
    const Type& get##Name() const { return m_##name.value; }                \
    void set##Name(const Type& value) { m_##name.set(value); }              \
    bool name##IsSet() const { return m_##name.isSet; }                     \
    void unset##Name() { m_##name.isSet = false; }                          \
                                                                            \
private:                                                                    \
    Opt<Type> m_##name;

#define SWAGGER_REQUIRED(Type, Name, name)                                  \
public:                                                                     \
    Type get##Name() const { return m_##name; }                             \
    void set##Name(const Type& value) { m_##name = value; }                 \
                                                                            \
private:                                                                    \
    Type m_##name{};

#define SWAGGER_REQUIRED_REF(Type, Name, name)                              \
public:                                                                     \
    Type& get##Name() { return m_##name; }                                  \
    const Type& get##Name() const { return m_##name; }                      \
    void set##Name(const Type& value) { m_##name = value; }                 \
                                                                            \
private:                                                                    \
    Type m_##name{};

}  // namespace io::swagger::client::model
