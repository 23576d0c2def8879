#include "discovery/dns_sd_rules.h"

namespace lk {

std::optional<QString> normalizedServiceType(const QString &type)
{
    const QStringList labels = type.split(QLatin1Char('.'));
    if (labels.size() != 2 || !labels[0].startsWith(QLatin1Char('_')) || labels[1].isEmpty())
        return std::nullopt;
    const QString name = labels[0].mid(1, 15);
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')) || name.endsWith(QLatin1Char('-'))
        || name.contains(QLatin1String("--")))
        return std::nullopt;
    bool hasLetter = false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        const bool digit = u >= '0' && u <= '9';
        if (!letter && !digit && u != '-')
            return std::nullopt;
        hasLetter = hasLetter || letter;
    }
    if (!hasLetter)
        return std::nullopt;
    const QString protocol = labels[1] == QLatin1String("_tcp") ? QStringLiteral("_tcp") : QStringLiteral("_udp");
    return QLatin1Char('_') + name + QLatin1Char('.') + protocol;
}

QList<std::pair<QString, QString>> cleanedAttributes(const QList<std::pair<QString, QString>> &attributes)
{
    QList<std::pair<QString, QString>> cleaned;
    for (const auto &[rawKey, rawValue] : attributes) {
        QString key;
        for (QChar c : rawKey) {
            if (c.unicode() >= 0x21 && c.unicode() <= 0x7E && c != QLatin1Char('='))
                key.append(c);
        }
        if (key.isEmpty())
            continue;
        QString value = rawValue;
        const int keyBytes = int(key.toUtf8().size()) + 1;
        while (keyBytes + value.toUtf8().size() > 255)
            value.chop(1);
        // Never leave half of a surrogate pair behind.
        if (!value.isEmpty() && value.back().isHighSurrogate())
            value.chop(1);
        cleaned.append({key, value});
    }
    return cleaned;
}

} // namespace lk
