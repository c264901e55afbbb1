/*
 * Turns a CutRule into compact JSON and back again, so the two functions must agree on every key
 * name. Separators and the quote are written as hex text so that any bytes survive in JSON.
 * Unbalanced is stored as the boolean keepUnbalanced.
 */
#include "engine/CutRuleJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tw::engine {

QByteArray cutRuleJson(const CutRule& rule) {
    QJsonArray separators;
    for (const QByteArray& separator : rule.separators)
        separators.append(QString::fromLatin1(separator.toHex()));
    const QJsonObject object{
        {QStringLiteral("separators"), separators},
        {QStringLiteral("lineBreak"), rule.lineBreak},
        {QStringLiteral("pattern"), rule.pattern},
        {QStringLiteral("maxPieces"), rule.maxPieces},
        {QStringLiteral("fromRight"), rule.fromRight},
        {QStringLiteral("trim"), rule.trim},
        {QStringLiteral("dropEmpty"), rule.dropEmpty},
        {QStringLiteral("quote"), QString::fromLatin1(rule.quote.toHex())},
        {QStringLiteral("keepUnbalanced"), rule.unbalanced == Unbalanced::KeepWhole},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<CutRule> cutRuleFromJson(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Only the separators array is required. Any other key that is missing or has the wrong type
    // reads as false, empty or zero through QJsonValue's defaults.
    if (!object.value(QStringLiteral("separators")).isArray())
        return std::nullopt;
    CutRule rule;
    for (const QJsonValue& separator : object.value(QStringLiteral("separators")).toArray())
        rule.separators << QByteArray::fromHex(separator.toString().toLatin1());
    rule.lineBreak = object.value(QStringLiteral("lineBreak")).toBool();
    rule.pattern = object.value(QStringLiteral("pattern")).toString();
    rule.maxPieces = object.value(QStringLiteral("maxPieces")).toInt();
    rule.fromRight = object.value(QStringLiteral("fromRight")).toBool();
    rule.trim = object.value(QStringLiteral("trim")).toBool();
    rule.dropEmpty = object.value(QStringLiteral("dropEmpty")).toBool();
    rule.quote = QByteArray::fromHex(object.value(QStringLiteral("quote")).toString().toLatin1());
    rule.unbalanced = object.value(QStringLiteral("keepUnbalanced")).toBool()
                          ? Unbalanced::KeepWhole
                          : Unbalanced::Refuse;
    // A decoded rule that problem() rejects is refused in the same way as a malformed document, so
    // every rule returned here passes problem().
    if (rule.problem())
        return std::nullopt;
    return rule;
}

} // namespace tw::engine
