#include "gui/SystemKeychain.h"

#include <qt6keychain/keychain.h>

#include <QObject>
#include <utility>

namespace corvanel::gui {
namespace {

// A job that deletes itself after it has told `context`, and never stores
// anything unencrypted.
template <typename Job>
Job* NewJob(const QString& service, const QString& key) {
  auto* job = new Job(service);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

}  // namespace

SystemKeychain::SystemKeychain(QString service) : m_service(std::move(service)) {}

void SystemKeychain::Read(const QString& key, QObject* context, ReadDone done) {
  auto* job = NewJob<QKeychain::ReadPasswordJob>(m_service, key);
  QObject::connect(job, &QKeychain::Job::finished, context,
                   [job, done = std::move(done)](QKeychain::Job*) {
                     if (job->error() == QKeychain::NoError) {
                       done(job->textData());
                     } else {
                       done(std::nullopt);
                     }
                   });
  job->start();
}

void SystemKeychain::Write(const QString& key, const QString& secret, QObject* context,
                           WriteDone done) {
  auto* job = NewJob<QKeychain::WritePasswordJob>(m_service, key);
  job->setTextData(secret);
  QObject::connect(job, &QKeychain::Job::finished, context,
                   [job, done = std::move(done)](QKeychain::Job*) {
                     const bool kept = job->error() == QKeychain::NoError;
                     done(kept, kept ? QString() : job->errorString());
                   });
  job->start();
}

}  // namespace corvanel::gui
