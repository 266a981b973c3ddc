#pragma once
// The one place that masks secrets in texts that are logged: passwords, PINs, tokens and
// two-factor codes in JSON, query strings, command lines and key=value lists become "***".

#include <QString>
#include <QStringList>

namespace redact {

inline const QString kMask = QStringLiteral("***");

// True when a key (JSON key, query key, option name without dashes) names a secret.
bool isSecretKey(const QString& key);

// Masks the secret values in a free text (JSON text, URL, "key=value" lists, "--password x").
QString text(const QString& input);

// Masks the value that follows a secret option ("--password", "--pin" ...) in an argument list,
// and secret query values inside link arguments.
QStringList args(const QStringList& input);

}  // namespace redact
