#pragma once
// Fetching one file from the update server by an FTP URL (libcurl's easy interface).

#include <updater/online/updateserver.h>

#include <QString>

struct TransferControl;

class UrlFetch
{
public:
    explicit UrlFetch(const UpdateServer &server);

    // "ftp://user:password@host:port/" + ftpFilePath, the path percent-encoded.
    QString Url(const QString &ftpFilePath) const;

    // Stores server file ftpFilePath at localFolder + ftpFilePath. Returns 0 on success,
    // libcurl's result code on failure, -1 when libcurl could not start. A path that would
    // land outside localFolder is refused with CURLE_WRITE_ERROR before anything is sent.
    // No more than maxBytes, nor more than the size the server announced, is taken: a
    // server that sends more fails the fetch (CURLE_WRITE_ERROR, or CURLE_FILESIZE_EXCEEDED
    // when it announces more) as soon as it does.
    // With a control: its cancel request ends the fetch (CURLE_ABORTED_BY_CALLBACK) and it
    // hears the progress. A fetch that does not complete leaves no file of its own.
    int Fetch(const QString &ftpFilePath, const QString &localFolder, long long maxBytes,
              TransferControl *control = nullptr) const;

private:
    UpdateServer server;
};
