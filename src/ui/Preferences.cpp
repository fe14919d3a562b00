/*
 * Keeps preferences in an INI file through one QSettings object. The setters of the named
 * preferences store the value, sync it to disk and then emit their signal, in that order, so a
 * slot that reads the preference back finds the new value.
 */
#include "ui/Preferences.hpp"

#include <QStandardPaths>

namespace vellowstrand {

QString Preferences::defaultFilePath() {
    // The generic location is the configuration root without an application name, so the folder is
    // added here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Vellowstrand/Vellowstrand.conf");
}

Preferences& Preferences::shared() {
    // Allocated and not deleted, so it outlasts the static objects destroyed at exit.
    static Preferences* instance = new Preferences(defaultFilePath());
    return *instance;
}

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

bool Preferences::showMenuBarExtra() const { return settings_->value(showMenuBarExtraKey, true).toBool(); }

void Preferences::setShowMenuBarExtra(bool shown) {
    settings_->setValue(showMenuBarExtraKey, shown);
    settings_->sync();
    // Emitted even when the value equals the one stored before.
    emit showMenuBarExtraChanged(shown);
}

std::optional<QString> Preferences::globalShortcutPreset() const { return text(globalShortcutPresetKey); }

void Preferences::setGlobalShortcutPreset(const QString& rawValue) {
    setText(globalShortcutPresetKey, rawValue);
    emit globalShortcutPresetChanged(rawValue);
}

std::optional<QString> Preferences::resumeTerminal() const { return text(resumeTerminalKey); }

void Preferences::setResumeTerminal(const QString& rawValue) {
    setText(resumeTerminalKey, rawValue);
    emit resumeTerminalChanged(rawValue);
}

std::optional<QString> Preferences::text(const QString& key) const {
    const QVariant value = settings_->value(key);
    // A missing key gives an invalid QVariant, which toString() would turn into an empty string.
    // The check keeps "nothing stored" apart from a stored empty text.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

// Only writes; the named setters emit their own signal after calling it.
void Preferences::setText(const QString& key, const QString& value) {
    settings_->setValue(key, value);
    settings_->sync();
}

}  // namespace vellowstrand
