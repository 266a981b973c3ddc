#pragma once
// Translation of visible texts. Texts are English phrases or snake_case keys; the core translates
// them for the operating system's locale. The core is one per process, so the translator is too:
// the platform link installs it once the core library is open.

#include <QString>
#include <functional>

using CoreTranslator = std::function<QString(const QString& name, const QString& locale)>;

// Installs (or, with an empty function, removes) the core's translation.
void setCoreTranslator(CoreTranslator translator);

// The operating system's locale name as the platform reports it ("pt_BR"), read once.
QString localeName();

// A text beginning "Failed to" that holds ": " is translated part by part and joined with ": ";
// every other text goes to the core whole. Without a translator the text is returned unchanged.
QString translate(const QString& text);
