// Logging, assertion and message reports.
%{
#include "nqframework/nqbase/applog.h"
#include "nqframework/nqbase/messagebox.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
%}

// The variadic forms stay engine-side: hosts pass finished text, which is
// never taken for a format.
%ignore Log;
%ignore VLog;
%ignore PrintFunc;
%ignore PrintFuncConsole;
%ignore AppendToLog;
%ignore AssertMessage;
%ignore Ask;
%ignore ErrorMessage;
%ignore NotificationMessage;
%ignore ReportAssertFailure;
%ignore AppLog::AddLog;
%ignore AppLog::Draw;
%ignore AppLog::ReadTextForCrash;
%ignore AppLog::AppLog;

%include "nqframework/nqbase/nqlog.h"
%include "nqframework/nqbase/applog.h"
%include "nqframework/nqbase/messagebox.h"

%rename(Log) HostLog;
%rename(AssertMessage) HostAssertMessage;
%rename(Ask) HostAsk;
%rename(ErrorMessage) HostErrorMessage;
%rename(NotificationMessage) HostNotificationMessage;
%inline %{
void HostLog(int level, const char* text) { Log(level, "%s", text); }
int HostAssertMessage(const char* file, int line, const char* expression, const char* text) {
  return AssertMessage(file, line, expression, "%s", text);
}
int HostAsk(const std::vector<std::string>& options, const char* text) {
  return Ask(options, "%s", text);
}
void HostErrorMessage(const char* text) { ErrorMessage("%s", text); }
void HostNotificationMessage(const char* text) { NotificationMessage("%s", text); }
%}
