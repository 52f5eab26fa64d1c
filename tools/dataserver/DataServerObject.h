#pragma once
// The data server object that the stand-in host publishes on the session bus.
// Its adaptor is generated from the interface description in host/; the
// adaptor hands every property and call to this object.

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <functional>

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
// Serves a catalogue file from now on; throws std::runtime_error with the
// reason when it cannot.
using CatalogueOpener = std::function<void(const QString& file)>;

class DataServerObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(QString Database READ Database)
    Q_PROPERTY(QString TemplateFolder READ TemplateFolder)
    Q_PROPERTY(bool ExtractImages READ ExtractImages WRITE SetExtractImages)
    Q_PROPERTY(bool UseExternalImageFilename READ UseExternalImageFilename WRITE SetUseExternalImageFilename)
    Q_PROPERTY(bool ImageFileAutoDelete READ ImageFileAutoDelete WRITE SetImageFileAutoDelete)
    Q_PROPERTY(QString TempFolder READ TempFolder WRITE SetTempFolder)
    Q_PROPERTY(QString SelectedRecords READ SelectedRecords)

public:
    // Creates the object with the adaptor of the designed interface.
    DataServerObject(DataServerState& state, PlaylistExporter exporter, QObject* parent = nullptr);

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
    QString SelectedRecords() const { return state_.selected; }

    // Adds the stand-in's own interface (CATraxx.StandIn) to the object.
    void AddStandInInterface(CatalogueOpener opener);

public slots:
    void Quit();
    QString GenerateM3UPlaylist(int PlaylistID, const QString& Filename);
    void OpenCatalogue(const QString& File);
    void SetSelection(const QString& Selection);

signals:
    void quitRequested();

private:
    DataServerState& state_;
    PlaylistExporter exporter_;
    CatalogueOpener opener_;
};
