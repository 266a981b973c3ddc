#pragma once
// The one place that masks secrets in texts that are logged: passwords, PINs, tokens and
// two-factor codes in JSON, query strings, command lines and key=value lists become "***".

#include <QString>
#include <QStringList>

namespace redact {

inline const QString kMask = QStringLiteral("***");

// True when a key (JSON key, query key, option name with or without dashes) names a secret: the
// one list shared with the development core (foundation/secret_keys.h).
bool isSecretKey(const QString& key);

// Masks the secret values in a free text (JSON text, URL, "key=value" lists, "--password x").
QString text(const QString& input);

// Argument lists and links are masked by what their parser reads: redactedRequestArgs and
// redactedLink (common/uri_links.h).

}  // namespace redact
