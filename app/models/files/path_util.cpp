/*
 * Implements the header's text-only path routines, with Windows or POSIX rules picked by the flag
 * on each call. rootLength is the base the others stand on: split, dirname and
 * unsafeRelativeReason first measure the root with it, then walk only the components after it. The
 * name checks build on each other: unsafeNameReason starts from validName and adds its own tests,
 * and unsafeRelativeReason runs unsafeNameReason on every separator-delimited piece. lastComponent
 * alone ignores the flag and treats both "/" and "\" as separators.
 */
#include "models/files/path_util.h"

namespace PathUtil {

namespace {

// With Windows rules both "/" and "\" separate; with POSIX rules only "/" does, so a backslash
// stays part of a name.
bool isSeparator(QChar c, bool isWindows) { return c == QLatin1Char('/') || (isWindows && c == QLatin1Char('\\')); }
QChar separator(bool isWindows) { return isWindows ? QLatin1Char('\\') : QLatin1Char('/'); }
// ASCII letters only, so a non-Latin letter before ":" is never read as a drive.
bool isDriveLetter(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); }

}  // namespace

int rootLength(const QString& path, bool isWindows) {
    if (path.isEmpty()) return 0;
    // POSIX has one root form; "//x" still has a root of length 1.
    if (!isWindows) return path.at(0) == QLatin1Char('/') ? 1 : 0;
    // UNC: \\server\share\ (the share and the separator after it belong to the root).
    if (path.size() >= 2 && isSeparator(path.at(0), true) && isSeparator(path.at(1), true)) {
        int i = 2;
        while (i < path.size() && !isSeparator(path.at(i), true)) ++i;  // server
        // "\\server" with no share: the whole text is the root. Trace for "\\srv\share\a": the
        // server loop stops at 5, i becomes 6, the share loop stops at 11, and the root is the
        // first 12 characters, "\\srv\share\".
        if (i >= path.size()) return path.size();
        ++i;
        while (i < path.size() && !isSeparator(path.at(i), true)) ++i;  // share
        return i < path.size() ? i + 1 : path.size();
    }
    // A lone leading separator ("\Windows") is the root of the current drive.
    if (isSeparator(path.at(0), true)) return 1;
    if (path.size() >= 2 && isDriveLetter(path.at(0)) && path.at(1) == QLatin1Char(':'))
        return path.size() >= 3 && isSeparator(path.at(2), true) ? 3 : 2;
    return 0;
}

QString join(const QString& path, const QString& name, bool isWindows) {
    if (path.isEmpty()) return name;
    if (name.isEmpty()) return path;
    // No second separator when the path already ends in one, so "C:\" and "a" give "C:\a".
    if (isSeparator(path.back(), isWindows)) return path + name;
    return path + separator(isWindows) + name;
}

QStringList split(const QString& path, bool isWindows) {
    QStringList out;
    const int root = rootLength(path, isWindows);
    if (root > 0) out.append(path.left(root));
    QString part;
    // Runs of separators collapse because empty parts are never appended: "/usr//lib/" splits into
    // "/", "usr", "lib".
    for (int i = root; i < path.size(); ++i) {
        if (isSeparator(path.at(i), isWindows)) {
            if (!part.isEmpty()) out.append(part);
            part.clear();
        } else {
            part.append(path.at(i));
        }
    }
    if (!part.isEmpty()) out.append(part);
    return out;
}

QString dirname(const QString& path, bool isWindows) {
    const int root = rootLength(path, isWindows);
    QString rest = path.mid(root);
    while (!rest.isEmpty() && isSeparator(rest.back(), isWindows)) rest.chop(1);
    if (rest.isEmpty()) return root > 0 ? path.left(root) : QStringLiteral(".");
    int last = rest.size() - 1;
    while (last >= 0 && !isSeparator(rest.at(last), isWindows)) --last;
    // No separator after the root means a single component, whose parent is the root or ".".
    if (last < 0) return root > 0 ? path.left(root) : QStringLiteral(".");
    QString head = rest.left(last);
    while (!head.isEmpty() && isSeparator(head.back(), isWindows)) head.chop(1);
    return head.isEmpty() ? (root > 0 ? path.left(root) : QStringLiteral(".")) : path.left(root) + head;
}

QString lastComponent(const QString& path) {
    int end = path.size();
    while (end > 0 && (path.at(end - 1) == QLatin1Char('/') || path.at(end - 1) == QLatin1Char('\\'))) --end;
    int start = end;
    while (start > 0 && path.at(start - 1) != QLatin1Char('/') && path.at(start - 1) != QLatin1Char('\\')) --start;
    return path.mid(start, end - start);
}

bool validName(const QString& name, bool isWindows) {
    if (name.isEmpty()) return false;
    static const QString windowsForbidden = QStringLiteral("<>:\"/\\|?*");
    for (const QChar c : name) {
        // The Windows set holds only these nine characters; control characters are rejected later,
        // by unsafeNameReason.
        if (isWindows ? windowsForbidden.contains(c) : (c == QLatin1Char('/') || c == QChar(0))) return false;
    }
    return true;
}

bool isWindowsDeviceName(const QString& name) {
    // Windows opens the device whatever the extension ("NUL.txt", "lpt1.log") and ignores blanks
    // before it ("CON .txt").
    QString base = name.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' '))) base.chop(1);
    // Upper-casing makes the match case-insensitive. A name starting with a dot has an empty base
    // and never matches.
    base = base.toUpper();
    static const QStringList fixed{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL"),
                                   QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"), QStringLiteral("CLOCK$")};
    if (fixed.contains(base)) return true;
    if (base.size() != 4 || !(base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) return false;
    // COM0-COM9 and LPT0-LPT9, and the superscript digits 1, 2 and 3 that Windows takes as well.
    const QChar d = base.at(3);
    return (d >= QLatin1Char('0') && d <= QLatin1Char('9')) || d == QChar(0x00B9) || d == QChar(0x00B2) || d == QChar(0x00B3);
}

QString unsafeNameReason(const QString& name, bool isWindows) {
    if (!validName(name, isWindows)) return QStringLiteral("not a valid name");
    if (name == QLatin1String(".") || name == QLatin1String("..")) return QStringLiteral("a relative step");
    // With POSIX rules validName lets "\" through; this rejects it under either rules.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return QStringLiteral("holds a separator");
    // The length is counted in UTF-16 code units, the QString size.
    if (name.size() > kMaxNameLength) return QStringLiteral("too long");
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return QStringLiteral("holds a control character");
    if (isWindows && (name.back() == QLatin1Char(' ') || name.back() == QLatin1Char('.')))
        return QStringLiteral("ends with a blank or a dot");
    if (isWindows && isWindowsDeviceName(name)) return QStringLiteral("names a Windows device");
    return {};
}

QString unsafeRelativeReason(const QString& relative, bool isWindows) {
    if (relative.isEmpty()) return QStringLiteral("empty");
    // A leading "\" is rejected even with POSIX rules, where rootLength does not see it as a root.
    if (rootLength(relative, isWindows) > 0 || relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
        return QStringLiteral("absolute");
    QString part;
    // The loop runs one past the end so the last part is checked too. An empty part, from "a//b"
    // or a trailing separator, fails as "not a valid name".
    for (int i = 0; i <= relative.size(); ++i) {
        if (i == relative.size() || isSeparator(relative.at(i), isWindows)) {
            const QString reason = unsafeNameReason(part, isWindows);
            if (!reason.isEmpty()) return reason;
            part.clear();
        } else {
            part.append(relative.at(i));
        }
    }
    return {};
}

}  // namespace PathUtil
