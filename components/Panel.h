#pragma once

#include <QString>
#include <QWidget>

// A raised or sunk box with a centred caption, filled with the button-face colour. Its outer
// bevel is 1 pixel wide: highlight on the top and left edges and shadow on the bottom and right
// for bvRaised, the other way round for bvLowered, nothing for bvNone. A panel takes no focus
// and handles no mouse or keyboard input; it only shows.
class TPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)

public:
    enum TBevelCut { bvNone, bvLowered, bvRaised };
    Q_ENUM(TBevelCut)
    // alTop keeps the panel at the top of its parent, as wide as the parent.
    enum TAlign { alNone, alTop };
    Q_ENUM(TAlign)

    explicit TPanel(QWidget* Parent = nullptr);

    const QString& Caption() const { return Caption_; }
    void SetCaption(const QString& Caption);

    TBevelCut BevelOuter() const { return BevelOuter_; }
    // Re-lays out and repaints the panel even when the value is the one it already has, so
    // callers that poll write it only when it changes.
    void SetBevelOuter(TBevelCut Bevel);

    TAlign Align() const { return Align_; }
    void SetAlign(TAlign Align);
    // Fits an aligned panel to its parent again; a hidden parent reports no resizes.
    void Realign();

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    QString Caption_;
    TBevelCut BevelOuter_ = bvRaised;
    TAlign Align_ = alNone;
};
