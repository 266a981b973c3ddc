/*
 * Walks the API server's paged lists for the address books and the groups. pageUrl builds each
 * page's address. fetchPaged sends the pages one after the other through the window's HTTP
 * service, gives each decoded reply to PagedProgress and to the caller's hooks, and turns any
 * exception into the returned failure text. storedAccessToken reads the account token the requests
 * go out under.
 */
#include "models/addressbook/api_paging.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"

#include <QDebug>
#include <QPointer>
#include <QUrlQuery>

// Takes only scheme, host, port and path from the parsed base, so a query or fragment in apiServer
// + path is dropped. The page parameters come first, then the request's own in their given order:
// page 3 of "/api/peers" with status=1 gives ?current=3&pageSize=100&status=1.
QUrl pageUrl(const PagedRequest& request, int page) {
    const QUrl base(request.apiServer + request.path);
    QUrl url;
    url.setScheme(base.scheme());
    url.setHost(base.host());
    url.setPort(base.port());
    url.setPath(base.path());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("current"), QString::number(page));
    query.addQueryItem(QStringLiteral("pageSize"), QString::number(kPageSize));
    for (const auto& [key, value] : request.query) query.addQueryItem(key, value);
    url.setQuery(query);
    return url;
}

QCoro::Task<std::optional<QString>> fetchPaged(WindowContext& ctxRef, PagedRequest request, PagedHooks hooks) {
    // The window is held through a QPointer, so one closed while a request is awaited ends the
    // fetch with a text instead of being touched.
    QPointer<WindowContext> ctx(&ctxRef);
    PagedProgress progress;
    try {
        for (;;) {
            // progress.page counts the pages already read, so the first request asks for page 1.
            const QUrl url = pageUrl(request, progress.page + 1);
            const HttpReply reply =
                co_await HttpService::of(*ctx).sendRequest(url, request.method, request.headers, {});
            if (!ctx) co_return QStringLiteral("The window was closed");
            // The status goes out before the body is decoded, so the caller learns of a 401 even
            // when the body then fails to decode.
            if (hooks.onStatus) hooks.onStatus(reply.statusCode);
            const QJsonObject page = jsonDecodeRespMap(reply.statusCode, reply.body);
            if (hooks.check) hooks.check(reply.statusCode, page);
            else checkReply(reply.statusCode, page);
            QJsonArray data;
            // take also counts the page, so the cap check and the log below see the pages read so
            // far; an empty "data" list skips the merge hook.
            const bool more = progress.take(page, &data);
            if (hooks.merge && !data.isEmpty()) hooks.merge(data);
            // Reaching the cap is only logged: the fetch still returns no failure, with the pages
            // read so far merged.
            if (progress.capped)
                qDebug().noquote() << QStringLiteral("%1: stopped after %2 pages of a total of %3")
                                          .arg(request.path)
                                          .arg(progress.page)
                                          .arg(progress.total);
            if (!more) co_return std::nullopt;
        }
    } catch (const ApiError& e) {
        co_return e.text();
    } catch (const PayloadError& e) {
        co_return e.text();
    } catch (const HttpError& e) {
        co_return e.text();
    } catch (...) {
        // A failed core call (the proxy status, the request through the core) fails the fetch
        // like any other failure: the caller ends its loading state and shows it.
        co_return currentExceptionText();
    }
}

// Without a core there is no token, and the empty text goes out in its place.
QString storedAccessToken(WindowContext& ctx) {
    if (!ctx.hasCore()) return QString();
    try {
        return ctx.core().mainGetLocalOption(QStringLiteral("access_token"));
    } catch (...) {
        qDebug().noquote() << "Failed to read the local option access_token: " + currentExceptionText();
        return QString();
    }
}
