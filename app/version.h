#pragma once

namespace vx {

// Product title: the main window's default title and the first part of every window title.
inline constexpr char ProductTitle[] = "RU VER Ureridi";

// Version of the program itself ("%1.%2.%3", build "%4"), shown in the about box.
struct ProgramVersion {
    int major;
    int minor;
    int patch;
    int build;
};
inline constexpr ProgramVersion ApplicationVersion { 1, 0, 1, 4 };

// Version of the firmware package the program carries (resource ":/fw/morvel.vxfw").
// The simulator announces it by default, so a fresh simulator never asks for an update.
struct FirmwareVersion {
    int major;
    int minor;
    int patch;
    int build;
};
inline constexpr FirmwareVersion CarriedFirmwareVersion { 2, 4, 1, 317 };

} // namespace vx
