#pragma once
// Fetching one file from the update server by an FTP URL (libcurl's easy interface).

#include <updater/online/updateserver.h>

#include <QString>
#include <cstddef>
#include <cstdio>
#include <string>

struct TransferControl;

// What the write callback writes to. The file is created when the first data arrive; it is
// the partial file of the download, which takes the final name only once complete.
struct FetchTarget
{
    std::string fileName; // in the platform's file name encoding
    std::FILE *file = nullptr;
};

// libcurl write callback; `target` is a FetchTarget. Returns the bytes written, or -1 when
// the file cannot be created, which makes libcurl end the transfer with a write error.
std::size_t WriteToFile(void *data, std::size_t size, std::size_t count, void *target);

class UrlFetch
{
public:
    explicit UrlFetch(const UpdateServer &server);

    // "ftp://user:password@host:port/" + ftpFilePath, the path percent-encoded.
    QString Url(const QString &ftpFilePath) const;

    // Stores server file ftpFilePath at localFolder + ftpFilePath. Returns 0 on success,
    // libcurl's result code on failure, -1 when libcurl could not start. A path that would
    // land outside localFolder is refused with CURLE_WRITE_ERROR before anything is sent.
    // With a control: its cancel request ends the fetch (CURLE_ABORTED_BY_CALLBACK) and it
    // hears the progress. A fetch that does not complete leaves no file of its own.
    int Fetch(const QString &ftpFilePath, const QString &localFolder,
              TransferControl *control = nullptr) const;

private:
    UpdateServer server;
};
