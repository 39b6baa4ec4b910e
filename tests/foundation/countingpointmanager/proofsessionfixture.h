#pragma once
// A proofreading session with every field set to a distinct value, for the
// record and exchange-file tests.
#include "foundation/countingpointmanager/proofsession.h"

namespace testing_support {

ProofSession FilledProofSession();

}  // namespace testing_support
