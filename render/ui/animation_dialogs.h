// The Qt faces of the time and animation dialogs. Each binds its controls to a plain class of the
// render core (render/time_dialogs.h, render/animation_frames.h, render/film_player.h), which
// holds the rules; these classes only show and read controls.
#pragma once

#include <memory>

#include <QDialog>
#include <QPointer>

#include "render/animation_frames.h"
#include "render/film_player.h"
#include "render/time_dialogs.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTableWidget;
class QTimer;
class QWidget;

namespace quarvel {

// Dialog 122 (also Linear's prompt). OK applies form.Accept; a refusal shows its message.
bool RunTimeValuesDialog(QWidget* parent, CTimeValuesForm& form, Messenger& messenger);
// Dialog 138.
bool RunTimePointDialog(QWidget* parent, CTimePointForm& form, Messenger& messenger);
// Dialog 142; true after OK (the form then holds the choice).
bool RunFrameSelectDialog(QWidget* parent, CFrameSelectForm& form, Messenger& messenger);

// Dialog 137 over a CTimeCurveEditor.
class CTimeCurveDlg : public QDialog, public ITimeCurveDialogs
{
    Q_OBJECT

public:
    CTimeCurveDlg(CModel& model, CTimeCurve& curve, int mode, Messenger& messenger,
                  QWidget* parent);
    ~CTimeCurveDlg() override;
    CTimeCurveEditor& Editor() { return *m_editor; }
    QTableWidget* List() const { return m_list; }

    bool RunTimePoint(CTimePointForm& form) override;
    bool RunTimeValues(CTimeValuesForm& form) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // "Index" 50 pixels; the value columns share the rest of the list's width, a third each
    // (the last one pixel wider), or all of it for "G".
    void LayoutColumns();
    void Refill();
    void TakeSelection();
    void RefreshButtons();

    Messenger& m_msg;
    std::unique_ptr<CTimeCurveEditor> m_editor;
    QTableWidget* m_list = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_modify = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_estimate = nullptr;
    QLineEdit* m_estimateText = nullptr;
};

// Dialog 145, "Animation frames control". The controller's view: every call is posted to the
// user-interface thread, since the worker makes them too.
class CAnimationFramesDlg : public QDialog, public IAnimationFramesView
{
    Q_OBJECT

public:
    CAnimationFramesDlg(QWidget* parent);
    ~CAnimationFramesDlg() override;
    // Binds the controller (owned by the caller, alive while the dialog is) and opens it.
    void Bind(CAnimationFramesController* controller);

    void SetLabels(const CAnimationLabels& labels) override;
    void ShowNavigation(bool shown) override;

    // For tests.
    QString GroupText() const;
    bool NavigationShown() const;
    void ClickShow();

protected:
    void reject() override;  // the close box and "&Close"

private:
    void ApplyLabels(const CAnimationLabels& labels);
    void OnRadio();

    CAnimationFramesController* m_controller = nullptr;
    QGroupBox* m_current = nullptr;
    QLabel* m_t[3] = {nullptr, nullptr, nullptr};
    QGroupBox* m_navigation = nullptr;
    QRadioButton* m_radio[3] = {nullptr, nullptr, nullptr};
    QLineEdit* m_particular = nullptr;
    QPushButton* m_show = nullptr;
};

// Dialog 130, "Animation Playback": the film shown frame by frame by a timer, with play/pause, a
// position slider and the frame number.
class CPlaybackDlg : public QDialog
{
    Q_OBJECT

public:
    CPlaybackDlg(const std::string& path, Messenger& messenger, QWidget* parent);
    ~CPlaybackDlg() override;
    // 0 when the film could not be opened (the message was shown).
    bool Opened() const { return m_opened; }

    CFilmPlayer& Player() { return m_player; }
    void TogglePlay();
    QString FrameText() const;
    QImage ShownImage() const { return m_image; }

private:
    void ShowFrame(int k);
    void Tick();

    Messenger& m_msg;
    CFilmPlayer m_player;
    bool m_opened = false;
    QImage m_image;
    QLabel* m_picture = nullptr;
    QLabel* m_frameLabel = nullptr;
    QPushButton* m_play = nullptr;
    QSlider* m_slider = nullptr;
    QTimer* m_timer = nullptr;
};

}  // namespace quarvel
