// SPDX-License-Identifier: GPL-3.0-or-later
// Asking the sampler for one sample's 129-byte header.
#include <exception>

#include "core/link/Machine.h"
#include "core/sample/SampParms.h"

namespace s9 {

int Machine::LoadSampParmsToTempArray(int index) {
  try {
    if (!SendRequest(static_cast<uint8_t>(index), kFuncRequestSampleHeader, true)) {
      return kRequestNotSent;
    }
    if (receive(0) != 0) {
      // A receive the user stopped has said so ("receive aborted by user!");
      // it is no timeout, and the report adds nothing to it.
      return userAbort_ ? kRequestStopped : kRequestNoReply;
    }
    if (tempArrayLength_ != kSampleHeaderLength) {
      return kRequestWrongLength;
    }
    // Neither the function code nor the sample number of the reply is checked.
    if (XorChecksum(tempArray_.data(), kChecksumStart, kSampleHeaderLength - 2) !=
        tempArray_[kSampleHeaderLength - 2]) {
      return kRequestBadChecksum;
    }
    return 0;
  } catch (const std::exception& e) {
    // Kept for the caller, who reports the code first and then what happened.
    exceptionText_ = e.what();
    return kRequestException;
  }
}

}  // namespace s9
