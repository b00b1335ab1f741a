// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/MidiErrorText.h"

#include <cerrno>

namespace s9::midi {

namespace {

// Puts names and user text in quotes so that their limits show in the message, even when the text
// is empty. The view is copied into a string first because operator+ does not join a literal and a
// string_view.
std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Both hints begin with a space, so they can be appended directly after the punctuation that ends
// a text.
constexpr std::string_view kListHint = " 's9link-cli ports' lists the lines that can be opened.";
constexpr std::string_view kAlsaListHint =
    " 's9link-cli ports' lists the MIDI lines that can be opened, 'amidi -l' the ALSA MIDI "
    "devices.";

}  // namespace

// Echoes the text exactly as it was given, so an empty name reads as "" is no MIDI line, followed
// by the two accepted forms.
std::string DescribeNoMidiLine(std::string_view text) {
  return Quoted(text) +
         " is no MIDI line: give hw:CARD,DEVICE[,SUBDEVICE] for a MIDI interface (e.g. hw:1,0,0) "
         "or jack:CLIENT for a JACK client.";
}

std::string DescribeNoSuchMidiDevice(std::string_view line) {
  return "There is no ALSA MIDI device " + std::string(line) +
         ". Check that the MIDI interface is plugged in and the name is right (hw:CARD,DEVICE)." +
         std::string(kAlsaListHint);
}

std::string DescribeMidiDeviceBusy(std::string_view line) {
  return "The MIDI device " + std::string(line) +
         " is busy: another program has it open. Close that program (or its use of the "
         "device) and try again.";
}

std::string DescribeMidiPermission(std::string_view line) {
  return "You may not open the MIDI device " + std::string(line) +
         ". Join the group that owns it (usually audio) with 'sudo usermod -aG audio $USER', "
         "then log out and in again.";
}

// Takes the whole line name, such as jack:s9link-sim, where the texts that quote a client take the
// bare client name.
std::string DescribeNoJackServer(std::string_view line) {
  return "No JACK server is running, so " + std::string(line) +
         " cannot be opened. Start JACK (or a desktop whose PipeWire offers JACK) and try again.";
}

std::string DescribeNoSuchJackClient(std::string_view client) {
  return "There is no JACK client " + Quoted(client) +
         " with a MIDI input and a MIDI output port." + std::string(kListHint);
}

std::string DescribeJackClientNameTaken(std::string_view client) {
  return "The JACK client name " + Quoted(client) +
         " is taken: another program uses it ('jack_lsp' lists the clients). Stop that program "
         "or choose another name.";
}

std::string DescribeJackServerRefused(std::string_view line) {
  return "The JACK server refused the client for " + std::string(line) +
         ". Its log says why; restart the JACK server and try again.";
}

std::string DescribeJackServerStopped(std::string_view line) {
  return "The JACK server stopped while " + std::string(line) +
         " was open: what was being sent or received on it is cut short. Start JACK (and the "
         "sampler's client) again, then try again.";
}

std::string DescribeJackPeerGone(std::string_view client) {
  return "The JACK client " + Quoted(client) +
         " went away or was disconnected: what was being sent or received is cut short. Start "
         "it again (or reconnect it), then try again.";
}

std::string DescribeMidiBytesLost(std::string_view line, uint64_t bytes) {
  return std::to_string(bytes) + " bytes received on " + std::string(line) +
         " were lost: they came faster than they were read. Try again.";
}

// The system's text lands in mid-sentence and a full stop follows it, so it should bring no
// closing punctuation. With hw:1,0,0 and "Input/output error" the text starts: The MIDI line
// hw:1,0,0 cannot be opened: Input/output error.
std::string DescribeMidiOpenFailure(std::string_view line, std::string_view systemText) {
  return "The MIDI line " + std::string(line) + " cannot be opened: " + std::string(systemText) +
         ". Check the line and try again;" + std::string(kListHint);
}

// Expects errno's positive values: a negative code such as -EBUSY matches no case and ends in the
// general text. systemText is used only there; the other cases have a remedy of their own.
std::string DescribeMidiDeviceOpenError(std::string_view line, int error,
                                        std::string_view systemText) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EINVAL:  // a card number ALSA cannot have (hw:99,0)
      return DescribeNoSuchMidiDevice(line);
    case EBUSY:
      return DescribeMidiDeviceBusy(line);
    // Both codes mean that access was refused, so they share the advice about the device's group.
    case EACCES:
    case EPERM:
      return DescribeMidiPermission(line);
    default:
      return DescribeMidiOpenFailure(line, systemText);
  }
}

// Receives no error code, so it offers unplugging only as a possible cause.
// DescribeNoSuchMidiDevice covers a device that is already absent when it is opened.
std::string DescribeLostMidiLine(std::string_view line) {
  return "The MIDI line " + std::string(line) +
         " stopped working: the MIDI interface may have been unplugged. Plug it back in and try "
         "again.";
}

}  // namespace s9::midi
