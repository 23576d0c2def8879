#pragma once
// The per-user key-value store of "lk." preferences. An interface so tests point it at
// a temporary file; the application uses the platform's own store through QSettings.
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

namespace lk {

class Preferences {
public:
    virtual ~Preferences() = default;
    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    // Writers complete when the value has reached the store; they throw on failure.
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setInt(const QString &key, qint64 value) = 0;
    virtual void setBool(const QString &key, bool value) = 0;
    virtual void remove(const QString &key) = 0;
};

class SettingsPreferences final : public Preferences {
public:
    // The platform's per-user store for this application (organisation "Larkspire",
    // application name `application`).
    explicit SettingsPreferences(const QString &application = QStringLiteral("Larkspire Duzi"));
    // A store in one INI file (tests, and the command-line front end's own identity).
    static std::unique_ptr<SettingsPreferences> atFile(const QString &path);

    std::optional<QString> getString(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void setInt(const QString &key, qint64 value) override;
    void setBool(const QString &key, bool value) override;
    void remove(const QString &key) override;

private:
    struct FileTag {};
    SettingsPreferences(FileTag, const QString &path);
    void _write(const QString &key, const QVariant &value);
    void _check(const char *what) const;
    mutable QSettings _settings;
};

} // namespace lk
