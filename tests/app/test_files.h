// A temporary folder for the source files of a test.
#pragma once

#include <string>

#include <QFile>
#include <QTemporaryDir>

namespace quarvel::test {

class TempFiles
{
public:
    // Writes bytes to name inside the folder and returns the full path.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = Path(name);
        QFile f(QString::fromStdString(path));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        }
        return path;
    }
    std::string Read(const std::string& name) const
    {
        QFile f(QString::fromStdString(Path(name)));
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        return f.readAll().toStdString();
    }
    std::string Path(const std::string& name) const
    {
        return m_dir.path().toStdString() + "/" + name;
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace quarvel::test
