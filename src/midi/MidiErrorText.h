// SPDX-License-Identifier: GPL-3.0-or-later
// The texts a MIDI line shows when it cannot be opened or fails. Each names
// the problem and what to do, as the serial port's texts do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace s9::midi {

std::string DescribeNoMidiLine(std::string_view text);
std::string DescribeNoSuchMidiDevice(std::string_view line);
std::string DescribeMidiDeviceBusy(std::string_view line);
std::string DescribeMidiPermission(std::string_view line);
std::string DescribeNoJackServer(std::string_view line);
std::string DescribeNoSuchJackClient(std::string_view client);
std::string DescribeJackClientNameTaken(std::string_view client);
// The server would not take the client for another reason than its name.
std::string DescribeJackServerRefused(std::string_view line);
// The server went away while the line was open (a transfer on it fails at once).
std::string DescribeJackServerStopped(std::string_view line);
// The client at the other end of a jack:CLIENT line went away.
std::string DescribeJackPeerGone(std::string_view client);
std::string DescribeMidiBytesLost(std::string_view line, uint64_t bytes);
std::string DescribeMidiOpenFailure(std::string_view line, std::string_view systemText);
// Why an ALSA raw MIDI device would not open, from the errno value the driver
// gave (positive); `systemText` says what any other error is. A device that
// is not there may give ENOENT, ENODEV, ENXIO or, for a card number ALSA
// cannot have, EINVAL.
std::string DescribeMidiDeviceOpenError(std::string_view line, int error,
                                        std::string_view systemText);
// An ALSA MIDI device that failed while it was open.
std::string DescribeLostMidiLine(std::string_view line);

}  // namespace s9::midi
