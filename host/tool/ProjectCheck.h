// What the host itself sees in a project before a style gets it: the preferences it hands over,
// the pictures it cannot read and what no style can make a movie without.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/Project.h"

// The host's objects for a project file; throws ToolFailure with the reader's one message.
// `checkpoint` is called now and then while the file is read; what it throws passes out as it is.
std::unique_ptr<Host> OpenProject(const std::string& file, const std::function<void()>& checkpoint = {});

// The preferences the host hands the style: the project's, where the file does not state the
// flags the host's choice (the style lays the music, and keeps a duration above 0), and the
// user's seed and duration from the command line in place of the project's (a duration above 0
// is then kept: flag 0x2).
UserPreferences HostPreferences(const UserPreferences& project, std::optional<ULONG> seed,
                                std::optional<double> duration);

// One line for each picture the styles will not be able to read (missing, not a file, empty, not
// a picture), in project order. `checkpoint` is called before each picture is looked at. Memory
// running out while a picture is looked at says nothing of the picture: it throws ToolFailure
// naming the picture.
std::vector<std::string> UnreadablePictures(const Project& project, const std::function<void()>& checkpoint = {});

// One line for each thing the project states that no style uses, in project order: an audio item,
// and the rotation of an item that is no picture (the styles turn pictures only).
std::vector<std::string> UnusedStatements(const Project& project);

// What the project lacks for any movie ("no music", "the music ... has no tempo or beats", "no
// usable media"), several joined by "; "; empty when nothing is lacking. The styles cut the movie
// to the music's tempo and fill it with pictures and footage.
std::string WhatAMovieLacks(const Project& project);

// The size the timeline lays a movie of `format` out at: its video group stores at most
// kTimelineMaxSide per side, and a larger side is stored as that.
inline constexpr ULONG kTimelineMaxSide = 1000;
ULONG LaidOutSide(ULONG asked);

// "1920x1080 asked, laid out at 1000x1000: the timeline holds at most 1000 per side" when the
// size laid out differs from the size asked; empty when they are the same.
std::string LaidOutSize(ULONG askedWidth, ULONG askedHeight, ULONG laidWidth, ULONG laidHeight);

// Why a construction found no room for the placement's scratch file: what the style said of it
// (`styleSays`, which names the room needed and the folder; when empty, the temporary folder is
// named here), then, unless the style gave the system's reason after the folder's name, what is
// wrong with the folder (missing, not a folder, not writable, too little free space) and, when
// TMPDIR does not name the folder, that it can.
std::string ScratchFolderProblem(const std::string& styleSays);

// "1 cut", "2 cuts": a count with its noun, the plural made by `plural` (default: noun + "s").
std::string Count(long long n, const std::string& noun, const std::string& plural = "");
