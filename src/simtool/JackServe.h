// SPDX-License-Identifier: GPL-3.0-or-later
// s9link-sim on a JACK server: the virtual sampler's MIDI ports as a JACK
// client, for a computer that reaches the sampler through a MIDI line.
#pragma once

#include <csignal>
#include <string>

#include "core/sim/VirtualSampler.h"

namespace s9sim {

// Serves the sampler on the JACK client `clientName` (ports "in" and "out")
// until `stop` is set. The first line printed is the line to give the
// programs (jack:NAME). With `pace` the sampler's bytes leave at the MIDI
// rate; without, each period carries all that waits. Returns the exit status.
int ServeOnJack(s9::VirtualSampler& sampler, const std::string& clientName, bool pace,
                const volatile std::sig_atomic_t& stop);

}  // namespace s9sim
