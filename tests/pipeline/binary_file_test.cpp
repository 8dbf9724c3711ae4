// The file of bytes under the pipeline's inputs and outputs keeps its own position: it must
// stay where the C library's stream is through reads, writes, seeks and patches mixed.
#include "pipeline/binary_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

TEST(BinaryFile, KeepsItsPositionThroughReadsWritesSeeksAndPatches)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bytes.bin");
    {
        BinaryFile file(path, BinaryFile::Mode::Create);
        const std::vector<uint8_t> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        file.Write(ten.data(), ten.size());
        EXPECT_EQ(file.Position(), 10);
        file.Seek(3);
        uint8_t four[4] = {};
        EXPECT_EQ(file.Read(four, sizeof four), 4u);
        EXPECT_EQ(four[0], 3);
        EXPECT_EQ(file.Position(), 7);
        const uint8_t two[2] = {0xAA, 0xBB};
        file.Seek(file.Position()); // the C library wants a seek between a read and a write
        file.Write(two, sizeof two);
        EXPECT_EQ(file.Position(), 9);
        EXPECT_EQ(file.Size(), 10);
        EXPECT_EQ(file.Position(), 9) << "Size leaves the position where it was";
        file.PatchLE32(1, 0x44332211);
        EXPECT_EQ(file.Position(), 10) << "a patch leaves the position at the end";
        uint8_t more[3] = {};
        EXPECT_EQ(file.Read(more, sizeof more), 0u);
        EXPECT_EQ(file.Position(), 10);
        file.Write(two, 1);
        EXPECT_EQ(file.Position(), 11);
        file.Close();
    }
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray::fromHex("00112233440506aabb09aa"));

    BinaryFile again(path, BinaryFile::Mode::Update);
    std::vector<uint8_t> all(100);
    EXPECT_EQ(again.Read(all.data(), all.size()), 11u);
    EXPECT_EQ(again.Position(), 11);
}
