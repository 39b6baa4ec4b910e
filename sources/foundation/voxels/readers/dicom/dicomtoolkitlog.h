#pragma once
// DICOMToolkitLog: hands what DCMTK's data and codec libraries log (dcmdata,
// dcmjpeg, dcmjpls) to the engine log as information, in place of DCMTK's
// own console output. The codecs report what they tolerate in a frame they
// decode (an odd scan header, a marker out of place) as warnings, and on the
// console every such notice reached the user of a file that converts
// correctly, once per decode. What fails is reported by the reader itself
// (a frame that cannot be decoded); the toolkit's words are the detail
// behind it, which --verbose shows, each text once however many frames meet
// it.
//
// Install once per process before the first decode; the toolkit's loggers
// serialise their appenders, so messages may come from any thread.
#include <dcmtk/oflog/appender.h>

#include <set>
#include <string>

class DICOMToolkitLog : public dcmtk::log4cplus::Appender {
 public:
  // Routes the three libraries' loggers to the engine log, on the first
  // call only.
  static void Install();

  ~DICOMToolkitLog() override;
  void close() override;

 protected:
  void append(const dcmtk::log4cplus::spi::InternalLoggingEvent& event) override;

 private:
  // The texts logged so far; the toolkit calls append under the appender's
  // own lock.
  std::set<std::string> m_logged;
};
