/*
 * Declares the bus adaptor that publishes a DataServerState as the properties of the
 * CATraxx.IDataServer interface and delegates playlist export to a PlaylistExporter given at
 * construction. The adaptor keeps a reference to the state, so the state must outlive it, and
 * writes made through the setters reach every reader of that struct. Export fails on every call
 * when the exporter given is empty.
 */
#pragma once
// The data server object that the stand-in host publishes on the session bus.

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <functional>
#include <QObject>
#include <QString>

// Every value is read over the bus, and four of them can be set there; apart from the version,
// each field starts empty or false until its owner fills it in.
struct DataServerState {
    QString version = QStringLiteral("9.0.0.0");
    QString database;
    QString templateFolder;
    QString selected;
    QString tempFolder;
    bool extractImages = false;
    bool useExternalImageFilename = false;
    bool imageFileAutoDelete = false;
    QString audioFolder;  // base of the catalogue's relative audio folders
};

// Writes the audio paths of a catalogue playlist into a file; returns the
// file written, or throws std::runtime_error with a message for the caller.
using PlaylistExporter = std::function<QString(int playlistId, const QString& fileName)>;

class DataServerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "CATraxx.IDataServer")
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(QString Database READ Database)
    Q_PROPERTY(QString TemplateFolder READ TemplateFolder)
    Q_PROPERTY(bool ExtractImages READ ExtractImages WRITE SetExtractImages)
    Q_PROPERTY(bool UseExternalImageFilename READ UseExternalImageFilename WRITE SetUseExternalImageFilename)
    Q_PROPERTY(bool ImageFileAutoDelete READ ImageFileAutoDelete WRITE SetImageFileAutoDelete)
    Q_PROPERTY(QString TempFolder READ TempFolder WRITE SetTempFolder)
    Q_PROPERTY(QString SelectedRecords READ SelectedRecords)

public:
    DataServerAdaptor(QObject* owner, DataServerState& state, PlaylistExporter exporter);

    QString Version() const { return state_.version; }
    QString Database() const { return state_.database; }
    QString TemplateFolder() const { return state_.templateFolder; }
    bool ExtractImages() const { return state_.extractImages; }
    void SetExtractImages(bool on) { state_.extractImages = on; }
    bool UseExternalImageFilename() const { return state_.useExternalImageFilename; }
    void SetUseExternalImageFilename(bool on) { state_.useExternalImageFilename = on; }
    bool ImageFileAutoDelete() const { return state_.imageFileAutoDelete; }
    void SetImageFileAutoDelete(bool on) { state_.imageFileAutoDelete = on; }
    QString TempFolder() const { return state_.tempFolder; }
    void SetTempFolder(const QString& folder) { state_.tempFolder = folder; }
    // No setter here; the selection changes only through the owner of the state.
    QString SelectedRecords() const { return state_.selected; }

public slots:
    // Only emits quitRequested; what quitting means is left to whoever is connected to it.
    void Quit();
    // The trailing QDBusMessage is the incoming call, which lets the slot answer with an error
    // reply instead of a return value.
    QString GenerateM3UPlaylist(int PlaylistID, const QString& Filename, const QDBusMessage& message);

signals:
    void quitRequested();

private:
    // A reference, not a copy: property writes go straight into the owner's state.
    DataServerState& state_;
    PlaylistExporter exporter_;
};
