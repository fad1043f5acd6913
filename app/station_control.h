#pragma once

#include <string>

// Station control: every running process keeps the station file of the data folder open
// in shared mode; work that needs the data folder to itself (a backup, a restore) opens
// it exclusively, which succeeds only while no other process holds it. The open mode is
// the whole protocol: the file never holds a record.
namespace dyx {

/// The station file: cUserDir + "\" + cNetFile of oApp ("Dbfs\Dyx_Ctr.Net").
std::string stationFile();

/// Registers this process: creates the station file when it does not exist, and opens
/// it shared under the alias. While another process holds it exclusively, the dialog
/// asks; giving up there ends the program (status 0). "" for the defaults.
void STARTNETCONTROL(const std::string& file = {}, const std::string& alias = "NET_CTR");

/// How registering this process ended.
enum class StationJoin {
    Joined,  ///< the station file is open shared under the alias
    Refused, ///< another process holds the data folder and the user gave up waiting
    Failed,  ///< the station file could not be opened
};

/// Registers this process as STARTNETCONTROL does, but hands a refusal back instead of
/// ending the program; unless Joined, the file is open nowhere in this process.
StationJoin joinStation(const std::string& file = {}, const std::string& alias = "NET_CTR");

/// Takes the station file for this process alone; false when the user gave up (the file
/// is then open nowhere in this process).
bool STARTNETEXCLUSIVE();

/// The dialog for a refused open: true to try again, false to give up.
bool MSGNETCONTROL();

} // namespace dyx
