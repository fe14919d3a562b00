#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

namespace vellowstrand {

// The user's stored preferences, one INI file under $XDG_CONFIG_HOME/Vellowstrand/. Every change
// made through this object is written at once and announced by a signal. UI thread only.
class Preferences : public QObject {
    Q_OBJECT
public:
    static constexpr const char* showMenuBarExtraKey = "showMenuBarExtra";
    static constexpr const char* globalShortcutPresetKey = "globalShortcutPreset";
    static constexpr const char* resumeTerminalKey = "resumeTerminal";

    // The preferences file of this user.
    static QString defaultFilePath();
    // The application's one instance, over the default file, made on first use.
    static Preferences& shared();

    explicit Preferences(const QString& filePath, QObject* parent = nullptr);

    // True when nothing is stored.
    bool showMenuBarExtra() const;
    void setShowMenuBarExtra(bool shown);

    // The stored raw values; none when nothing is stored under the key.
    std::optional<QString> globalShortcutPreset() const;
    void setGlobalShortcutPreset(const QString& rawValue);
    std::optional<QString> resumeTerminal() const;
    void setResumeTerminal(const QString& rawValue);

    // Any other stored text, such as a window's saved frame.
    std::optional<QString> text(const QString& key) const;
    void setText(const QString& key, const QString& value);

signals:
    void showMenuBarExtraChanged(bool shown);
    void globalShortcutPresetChanged(const QString& rawValue);
    void resumeTerminalChanged(const QString& rawValue);

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace vellowstrand
