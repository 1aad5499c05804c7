/*
 * Converts a key tree to JSON text and back. Keys become objects with a list of values and a list
 * of subkeys, nested as in the tree, below a top object with a format name and a version. Writing
 * recurses through KeyToJson and ValueToJson; reading mirrors them with ReadKey and ReadValue and
 * stops at the first problem, whose reason travels up in the error string. Both directions must
 * change together, because TRegistryStore::OpenFile sets aside a file that the reader refuses.
 */
#include "platform/registry/RegistryStoreJson.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringDecoder>

#include <cmath>

namespace {

// Both are compared exactly on reading, so changing either one makes existing files unreadable.
constexpr const char* kFormatName = "Wendmoor registry";
constexpr int kFormatVersion = 1;

// These names are part of the file format and must match TypeFromName, which has no entry for
// "unknown".
const char* TypeName(TRegDataType type) {
    switch (type) {
    case TRegDataType::rdString:
        return "text";
    case TRegDataType::rdExpandString:
        return "expandtext";
    case TRegDataType::rdInteger:
        return "dword";
    case TRegDataType::rdBinary:
        return "binary";
    case TRegDataType::rdUnknown:
        break;
    }
    return "unknown";
}

std::optional<TRegDataType> TypeFromName(const QString& name) {
    if (name == QLatin1String("text")) return TRegDataType::rdString;
    if (name == QLatin1String("expandtext")) return TRegDataType::rdExpandString;
    if (name == QLatin1String("dword")) return TRegDataType::rdInteger;
    if (name == QLatin1String("binary")) return TRegDataType::rdBinary;
    return std::nullopt;
}

bool IsUtf8(const std::vector<uint8_t>& data) {
    // Stateless makes a sequence cut off at the end of the data an error, where a decoder with
    // state would wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy result, and turning it into a QString does the work. Without text,
    // hasError would have nothing to report.
    QString text = decoder.decode(
        QByteArrayView(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
    Q_UNUSED(text);
    return !decoder.hasError();
}

QByteArray ToBytes(const std::vector<uint8_t>& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

std::vector<uint8_t> FromBytes(const QByteArray& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

QJsonObject ValueToJson(const TRegValue& value) {
    QJsonObject obj;
    obj["name"] = QString::fromUtf8(value.Name.data(), static_cast<qsizetype>(value.Name.size()));
    obj["type"] = TypeName(value.Type);
    switch (value.Type) {
    case TRegDataType::rdString:
    case TRegDataType::rdExpandString:
        // Text that is not UTF-8 goes to base64, since fromUtf8 would put replacement characters
        // in place of the bad bytes. The bytes 41 C3 end in an incomplete sequence and are written
        // as "QcM=".
        if (IsUtf8(value.Data))
            obj["data"] = QString::fromUtf8(ToBytes(value.Data));
        else
            obj["base64"] = QString::fromLatin1(ToBytes(value.Data).toBase64());
        break;
    case TRegDataType::rdInteger: {
        uint32_t n = 0;
        for (std::size_t i = 0; i < 4 && i < value.Data.size(); ++i)
            n |= uint32_t(value.Data[i]) << (8 * i);
        // Written as unsigned, the range ReadValue accepts: a stored -1 has the bytes FF FF FF FF
        // and appears as 4294967295.
        obj["data"] = static_cast<qint64>(n);
        break;
    }
    case TRegDataType::rdBinary:
    case TRegDataType::rdUnknown:
        obj["data"] = QString::fromLatin1(ToBytes(value.Data).toHex());
        break;
    }
    return obj;
}

QJsonObject KeyToJson(const TRegKey& key, bool isRoot) {
    QJsonObject obj;
    if (!isRoot) obj["name"] = QString::fromUtf8(key.Name.data(), static_cast<qsizetype>(key.Name.size()));
    // Arrays keep the creation order of values and subkeys. Members named after them would lose
    // it, as QJsonObject sorts its members.
    QJsonArray values;
    for (const TRegValue& v : key.Values)
        values.append(ValueToJson(v));
    QJsonArray keys;
    for (const TRegKey& k : key.SubKeys)
        keys.append(KeyToJson(k, false));
    obj["values"] = values;
    obj["keys"] = keys;
    return obj;
}

bool Fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

// An empty string passes: a value may have an empty name, while ReadKey refuses one for a key.
bool ReadName(const QJsonObject& obj, std::string& name, std::string& error) {
    QJsonValue v = obj.value("name");
    if (!v.isString()) return Fail(error, "a name is missing");
    QByteArray utf8 = v.toString().toUtf8();
    name.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    return true;
}

bool ReadValue(const QJsonValue& json, TRegValue& value, std::string& error) {
    if (!json.isObject()) return Fail(error, "a value is not an object");
    QJsonObject obj = json.toObject();
    if (!ReadName(obj, value.Name, error)) return false;
    std::optional<TRegDataType> type = TypeFromName(obj.value("type").toString());
    if (!type) return Fail(error, "a value has an unknown type");
    value.Type = *type;
    QJsonValue data = obj.value("data");
    switch (value.Type) {
    case TRegDataType::rdString:
    case TRegDataType::rdExpandString:
        // When both members are present, data wins and base64 is not looked at.
        if (data.isString()) {
            value.Data = FromBytes(data.toString().toUtf8());
        } else if (obj.value("base64").isString()) {
            // Without the abort option, invalid characters would be skipped and wrong bytes
            // accepted.
            auto decoded = QByteArray::fromBase64Encoding(obj.value("base64").toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) return Fail(error, "a text value has bad base64 data");
            value.Data = FromBytes(*decoded);
        } else {
            return Fail(error, "a text value has no text");
        }
        break;
    case TRegDataType::rdInteger: {
        if (!data.isDouble()) return Fail(error, "a number value has no number");
        double d = data.toDouble();
        // Tested before the cast, because converting a double outside the range of uint32_t is
        // undefined. -1 fails the range and 1.5 the floor test; a double holds each whole number
        // in the range exactly.
        if (!(d >= 0 && d <= 4294967295.0) || std::floor(d) != d)
            return Fail(error, "a number value is not a 32-bit number");
        auto n = static_cast<uint32_t>(d);
        // Lowest byte first, as TRegistry::ReadInteger expects: 258 becomes 02 01 00 00.
        value.Data = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        break;
    }
    case TRegDataType::rdBinary: {
        if (!data.isString()) return Fail(error, "a binary value has no data");
        QByteArray hex = data.toString().toLatin1();
        // fromHex skips invalid characters and accepts an odd count of digits, so "abc" or "zz"
        // has to be refused before the call.
        if (hex.size() % 2 != 0) return Fail(error, "a binary value has bad hex data");
        for (char c : hex)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                return Fail(error, "a binary value has bad hex data");
        value.Data = FromBytes(QByteArray::fromHex(hex));
        break;
    }
    case TRegDataType::rdUnknown:
        return Fail(error, "a value has an unknown type");
    }
    return true;
}

bool ReadKey(const QJsonObject& obj, TRegKey& key, bool isRoot, int depth, std::string& error) {
    // Checked on entry, before any subkeys are read, so the limit also bounds the recursion.
    if (depth > kMaxRegistryDepth) return Fail(error, "keys are nested too deeply");
    if (!isRoot) {
        if (!ReadName(obj, key.Name, error)) return false;
        if (key.Name.empty() || key.Name.find('\\') != std::string::npos)
            return Fail(error, "a key name is empty or holds a backslash");
    }
    QJsonValue values = obj.value("values");
    QJsonValue keys = obj.value("keys");
    // A missing list counts as empty, since toArray gives an empty array for it; null or a number
    // in its place is an error.
    if (!(values.isArray() || values.isUndefined()) || !(keys.isArray() || keys.isUndefined()))
        return Fail(error, "a key's values or subkeys are not a list");
    for (const QJsonValue& v : values.toArray()) {
        TRegValue value;
        if (!ReadValue(v, value, error)) return false;
        // Add compares without ASCII case, so "Size" and "SIZE" in one key are a duplicate.
        if (!key.Values.Add(std::move(value))) return Fail(error, "a value name appears twice");
    }
    for (const QJsonValue& k : keys.toArray()) {
        if (!k.isObject()) return Fail(error, "a key is not an object");
        // Filled completely before it is added, because Add indexes the key by the name that
        // ReadKey sets.
        TRegKey sub;
        if (!ReadKey(k.toObject(), sub, false, depth + 1, error)) return false;
        if (!key.SubKeys.Add(std::move(sub))) return Fail(error, "a key name appears twice");
    }
    return true;
}

} // namespace

bool ParseRegistryJson(const std::string& bytes, TRegKey& root, std::string& error) {
    // root is emptied first and filled from parsed at the very end, so a failure leaves it empty
    // and never half read.
    root = TRegKey{};
    if (bytes.size() > kMaxRegistryFileSize) return Fail(error, "the file is too large");
    QJsonParseError parseError{};
    QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) return Fail(error, "it is not JSON");
    QJsonObject top = doc.object();
    if (top.value("format").toString() != QLatin1String(kFormatName))
        return Fail(error, "it is not a settings file");
    // A version that is missing or not a whole number gives -1 and is refused like a wrong one.
    if (top.value("version").toInt(-1) != kFormatVersion) return Fail(error, "its version is unknown");
    if (!top.value("root").isObject()) return Fail(error, "it has no root key");
    TRegKey parsed;
    if (!ReadKey(top.value("root").toObject(), parsed, true, 0, error)) return false;
    root = std::move(parsed);
    return true;
}

// As QJsonObject sorts its members, the text has format, root and version in that order. The
// reader looks members up by name and does not depend on it.
std::string SerializeRegistryJson(const TRegKey& root) {
    QJsonObject top;
    top["format"] = kFormatName;
    top["version"] = kFormatVersion;
    top["root"] = KeyToJson(root, true);
    QByteArray json = QJsonDocument(top).toJson(QJsonDocument::Indented);
    return std::string(json.constData(), static_cast<std::size_t>(json.size()));
}
