/* Tarrowind's own skin for the database page: a Qt style sheet. Replace this file beside the
   program to change the page's look; remove it to keep the plain look. */

QGroupBox {
    border: 1px solid #7a9cc0;
    border-radius: 6px;
    margin-top: 9px;
}

QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 10px;
    padding: 0 4px;
    color: #1b4f8a;
}

QLabel {
    color: #1b3a5c;
}

QLineEdit {
    border: 1px solid #9fb5cc;
    border-radius: 4px;
    padding: 1px 4px;
    background: #ffffff;
    selection-background-color: #2f80c8;
}

QLineEdit:focus {
    border: 1px solid #2f80c8;
}

QPushButton {
    color: #ffffff;
    border: 1px solid #1b4f8a;
    border-radius: 5px;
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #3b8fd6, stop: 1 #1f5f9f);
}

QPushButton:hover {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #5aa6e6, stop: 1 #2f73b8);
}

QPushButton:pressed {
    background: #1b4f8a;
}

QPushButton:focus {
    border: 1px solid #f2a53a;
}

QPushButton:disabled {
    color: #eef3f8;
    background: #a9bdd1;
    border-color: #a9bdd1;
}
