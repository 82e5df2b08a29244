#pragma once
// A stand-in for the vendor file server download: serves local files by server path, keeps the real
// downloader's resume files (".partial" and ".partial.meta"), reports progress from a thread of its
// own, and can stop part-way (cancelled or failing) after a number of bytes.

#include "Platform/Exceptions.h"
#include "Platform/ResumeContext.h"
#include "Utils/Downloads/ILexiwandServerDownload.h"
#include "Utils/Downloads/ResumeFiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <atomic>
#include <functional>
#include <thread>

namespace Lexiwand::Testing {

class FakeServerDownload : public Utils::Downloads::ILexiwandServerDownload {
public:
    // Serves the file at `localPath` for `serverPath`.
    void Serve(const QString& serverPath, const QString& localPath) { m_files[serverPath] = localPath; }
    // Stops the next transfer once this many bytes are on disk, with `failure` (null = cancel through
    // the token, which the test then fires from onStop).
    void StopAfter(int64_t bytes, std::exception_ptr failure, std::function<void()> onStop = {}) {
        m_stopAfter = bytes;
        m_failure = std::move(failure);
        m_onStop = std::move(onStop);
    }
    // Runs `hook` just before a successful transfer completes (e.g. to cancel the caller's token).
    void BeforeCompletion(std::function<void()> hook) { m_beforeCompletion = std::move(hook); }
    int Calls() const { return m_calls; }

    using ILexiwandServerDownload::DownloadFileAsync;
    Platform::Task<QString> DownloadFileAsync(QString serverPath, QString folder, QString fileName,
                                              std::optional<Utils::Downloads::ExpectedFile>,
                                              Utils::Downloads::TransferProgressReceiver progress,
                                              Platform::CancellationToken token) override {
        ++m_calls;
        struct Awaiter {
            FakeServerDownload* self;
            QString source, target;
            Utils::Downloads::TransferProgressReceiver progress;
            Platform::CancellationToken token;
            std::exception_ptr error;
            bool await_ready() const { return false; }
            void await_suspend(std::coroutine_handle<> handle) {
                std::thread([this, handle, context = Platform::ResumeContext::Current()] {
                    try {
                        self->Transfer(source, target, progress, token);
                    } catch (...) {
                        error = std::current_exception();
                    }
                    context.Resume(handle);
                }).detach();
            }
            void await_resume() {
                if (error) std::rethrow_exception(error);
            }
        };
        QDir().mkpath(folder);
        const QString target = folder + u'/' + fileName;
        // A named awaiter: GCC 12 may destroy a non-trivial temporary of a co_await expression twice.
        Awaiter transfer{this, m_files.value(serverPath), target, std::move(progress), token, nullptr};
        co_await transfer;
        co_return target;
    }

private:
    void Transfer(const QString& source, const QString& target, const Utils::Downloads::TransferProgressReceiver& progress,
                  const Platform::CancellationToken& token) {
        using Helpers::TransferProgress;
        using Helpers::TransferStage;
        const QString partialPath = Utils::Downloads::ResumeFiles::PartialPath(target);
        QFile partial(partialPath);
        const int64_t onDisk = partial.exists() ? partial.size() : 0;
        if (progress) progress(TransferProgress{onDisk, -1, 0, TransferStage::Connecting});
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) throw Platform::HttpRequestException(QStringLiteral("404"), Platform::HttpRequestError::Unknown, 404);
        QFile meta(Utils::Downloads::ResumeFiles::MetaPath(target));
        meta.open(QIODevice::WriteOnly);
        meta.write("{\"length\":" + QByteArray::number(in.size()) + "}");
        meta.close();
        partial.open(QIODevice::Append);
        in.seek(onDisk);
        while (!in.atEnd()) {
            token.ThrowIfCancellationRequested();
            if (m_stopAfter >= 0 && partial.size() >= m_stopAfter) {
                m_stopAfter = -1;
                partial.close();
                if (m_onStop) m_onStop();
                if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
                token.ThrowIfCancellationRequested();
            }
            const QByteArray chunk = in.read(4096);
            partial.write(chunk);
            partial.flush();
            if (progress) progress(TransferProgress{partial.size(), in.size(), 1000, TransferStage::Downloading});
        }
        partial.close();
        if (m_beforeCompletion) m_beforeCompletion();
        QFile::remove(Utils::Downloads::ResumeFiles::MetaPath(target));
        QFile::remove(target);
        QFile::rename(partialPath, target);
    }

    QHash<QString, QString> m_files;
    std::atomic<int> m_calls{0};
    int64_t m_stopAfter = -1;
    std::exception_ptr m_failure;
    std::function<void()> m_onStop;
    std::function<void()> m_beforeCompletion;
};

}  // namespace Lexiwand::Testing
