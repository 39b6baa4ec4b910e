/*
 * Puts one shared appender on three DCMTK loggers. Each event they emit reaches append, which
 * drops a text already seen from the same logger and passes the rest to the engine log with a word
 * for its level.
 */
#include "foundation/voxels/readers/dicom/dicomtoolkitlog.h"

#include <dcmtk/oflog/logger.h>
#include <dcmtk/oflog/spi/logevent.h>

#include "nqframework/nqbase/nqlog.h"

namespace {

const char* LevelName(dcmtk::log4cplus::LogLevel level) {
  if (level >= dcmtk::log4cplus::ERROR_LOG_LEVEL) return "error";
  if (level >= dcmtk::log4cplus::WARN_LOG_LEVEL) return "warning";
  return "notice";
}

}  // namespace

void DICOMToolkitLog::Install() {
  // The static's initialiser runs once even when threads race here, so no logger gets a second
  // appender.
  static const bool installed = [] {
    const dcmtk::log4cplus::SharedAppenderPtr appender(new DICOMToolkitLog());
    for (const char* name : {"dcmtk.dcmdata", "dcmtk.dcmjpeg", "dcmtk.dcmjpls"}) {
      dcmtk::log4cplus::Logger logger = dcmtk::log4cplus::Logger::getInstance(name);
      logger.setAdditivity(false);  // not to the console appender of the root
      logger.addAppender(appender);
    }
    return true;
  }();
  static_cast<void>(installed);
}

// log4cplus needs this call in the most derived destructor: it closes the appender through the
// virtual close(), which must still resolve to this class.
DICOMToolkitLog::~DICOMToolkitLog() { destructorImpl(); }

void DICOMToolkitLog::close() { closed = true; }

void DICOMToolkitLog::append(const dcmtk::log4cplus::spi::InternalLoggingEvent& event) {
  if (!m_logged.insert(event.getLoggerName() + ": " + event.getMessage()).second) return;
  Log(0, "DICOM toolkit %s (%s): %s", LevelName(event.getLogLevel()),
      event.getLoggerName().c_str(), event.getMessage().c_str());
}
