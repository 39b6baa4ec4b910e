// The argument of a remote command message: the bytes after its type, as
// the channel hands them to a command. The first input byte picks the
// separator the command splits at (a tab or a blank, as the commands do);
// the rest is the payload. Whatever arrives, the argument is the payload
// less one terminating NUL, an argument beyond the command's limit never
// reaches Execute but is answered, and the fields join back to the text.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzzinput.h"
#include "ipc/channel/remotearguments.h"
#include "ipc/channel/remotecommand.h"

namespace {

// Small, so that inputs cross it.
constexpr size_t kLimit = 64;

class ProbeCommand : public RemoteCommand {
 public:
  explicit ProbeCommand(char separator) : RemoteCommand(nullptr), m_separator(separator) {}

  void Execute(const char* data, size_t count) override {
    const std::string text = ArgumentText(data, count);
    const bool terminated = count > 0 && data[count - 1] == '\0';
    if (text.size() != count - (terminated ? 1 : 0) || text.size() > kLimit) std::abort();
    const std::vector<std::string> fields = RemoteArguments::SplitFields(text, m_separator);
    std::string joined;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) joined += m_separator;
      joined += fields[i];
      RemoteArguments::ParseDecimal(fields[i]);
    }
    if (joined != text) std::abort();
    FinishWith("ok");
  }
  size_t GetArgumentLimit() const override { return kLimit; }

 private:
  char m_separator;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  if (size == 0) return 0;
  ProbeCommand command((data[0] & 1) != 0 ? '\t' : ' ');
  const char* payload = reinterpret_cast<const char*>(data + 1);
  RunRemoteCommand(command, size > 1 ? payload : nullptr, size - 1);
  // Every path answers and finishes.
  if (!command.HasReply() || !command.IsFinishFlagSet()) std::abort();
  return 0;
}
