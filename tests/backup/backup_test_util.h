#pragma once

#include "backup/backup_state.h"
#include "tests/common/scripted_kit.h"

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dyx::test {

/// A meter that remembers every total and value it was given.
class RecordingMeter : public Meter {
public:
    void setTotal(double total) override { totals.push_back(total); }
    void set(double value) override { values.push_back(value); }
    double last() const { return values.empty() ? -1 : values.back(); }
    std::vector<double> totals, values;
};

/// A label that remembers every text it showed.
class RecordingLabel : public Label {
public:
    void setText(const std::string& text) override { texts.push_back(text); }
    std::string last() const { return texts.empty() ? "<none>" : texts.back(); }
    std::vector<std::string> texts;
};

/// Every regular file below a folder, by its path relative to it ("Dbfs/FIRM.DBF"),
/// with its bytes. Hidden files count too, so that a leftover temporary file shows.
std::map<std::string, std::string> treeOf(const std::filesystem::path& folder);

/// Writes a zip archive with exactly these entry names and contents (deflated), so that
/// a test can make entries that our own writer would never make.
void writeRawArchive(const std::filesystem::path& archive,
                     const std::vector<std::pair<std::string, std::string>>& entries);

/// The stored names of an archive's entries, in archive order.
std::vector<std::string> entryNames(const std::filesystem::path& archive);

/// Runs a shell command in a folder; its exit status.
int runIn(const std::filesystem::path& folder, const std::string& command);
/// Is the program on the PATH?
bool haveTool(const std::string& program);

/// Bytes that do not compress, the same for the same seed.
std::string noise(std::size_t size, unsigned seed = 1);

/// The text of the last box the kit showed that told something rather than asked; ""
/// when every box was a question.
std::string lastTold(const ScriptedKit& kit);

/// The question that asks for floppy number `disk`, in the backup and in the restore.
std::string floppyQuestion(int disk);

/// A kit whose floppy drive takes disks from a box of them. Each disk is a folder that
/// stands for one floppy; when a floppy question comes, the next disk number queued
/// with insert() goes into the drive (the drive's folder then holds that disk's files)
/// before the question is answered. Without a queued number the disk stays in.
class FloppyKit : public ScriptedKit {
public:
    FloppyKit(std::filesystem::path drive, std::filesystem::path storage);

    void insert(int disk) { inserts_.push_back(disk); }
    /// Takes the disk out of the drive, as when the drive is empty.
    void eject();
    /// The files of a disk (the one in the drive is read from the drive).
    std::map<std::string, std::string> disk(int number);
    /// Writes a file on a disk that is not in the drive.
    void put(int disk, const std::string& name, const std::string& bytes);
    int inDrive() const { return inDrive_; }
    int asked() const { return asked_; }

    bool messageBox(const BoxRequest& box) override;

private:
    std::filesystem::path folderOf(int disk) const;
    void swapTo(int disk);

    std::filesystem::path drive_, storage_;
    std::deque<int> inserts_;
    int inDrive_ = 0; ///< the disk in the drive (0: the one it started with), -1 none
    int asked_ = 0;
};

} // namespace dyx::test
