#pragma once
// The paged lists of the API server, one helper for the address books and the groups: page N
// carries "current" = N (from 1) and "pageSize" = "100" beside the list's own parameters, on an
// address rebuilt from the parsed base address; pages are asked one after the other until
// N x 100 reaches the first non-zero "total", and never more than kMaxPages of them.

#include "models/addressbook/api_replies.h"
#include "models/account/http_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowContext;

struct PagedRequest {
    QString apiServer;  // base address
    QString path;       // "/api/ab/peers"
    HttpMethod method = HttpMethod::post;
    HttpHeaders headers;
    QList<QPair<QString, QString>> query;  // after "current" and "pageSize"
};

struct PagedHooks {
    // The status of each page, before its body is read.
    std::function<void(int status)> onStatus;
    // Refuses a decoded page by throwing ApiError (default: checkReply).
    std::function<void(int status, const QJsonObject& reply)> check;
    // Merges a page's "data"; may throw ApiError or PayloadError to fail the fetch.
    std::function<void(const QJsonArray& data)> merge;
};

// The address of page `page`.
QUrl pageUrl(const PagedRequest& request, int page);

// Fetches every page; none on success, else the failure's text, whatever failed (what was merged
// stays merged).
QCoro::Task<std::optional<QString>> fetchPaged(WindowContext& ctx, PagedRequest request, PagedHooks hooks);

// The account the requests go out under: the local option "access_token" (the empty text, with a
// log line, when the core cannot tell).
QString storedAccessToken(WindowContext& ctx);
