#pragma once
// The development core's translations. The interface shows texts as English phrases ("Cancel")
// or keys ("logout_tip"); the core answers each for the language in force: the local option
// "lang" when it names one, else the locale the interface passes (the system's). Lookup order:
// the config's "translations" for that language, the built-in table of that language (German),
// then English: a key's English text, a phrase as it stands.

#include <QJsonObject>
#include <QString>

namespace devcore_translations {

// The text of `name` in `language` ("de", "de_DE", "zh-CN" ...; case and "_" or "-" do not matter).
QString translate(const QJsonObject& configured, const QString& language, const QString& name);

// The English text of a key, or none when `name` is not a key the core knows.
QString englishText(const QString& name);

}  // namespace devcore_translations
