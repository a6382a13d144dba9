object AboutComp: TAboutComp
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu]
  BorderStyle = bsDialog
  Caption = 'About...'
  ClientHeight = 191
  ClientWidth = 334
  Color = -2147483633
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Bevel1: TBevel
    Left = 8
    Top = 8
    Width = 321
    Height = 145
    Shape = bsFrame
  end
  object Image1: TImage
    Left = 16
    Top = 16
    Width = 105
    Height = 33
    Center = True
  end
  object Label5: TLabel
    Left = 121
    Top = 16
    Width = 200
    Height = 41
    AutoSize = False
    Caption = 'Dorvane'
    Font.Color = 8388608
    Font.Height = -16
    Font.Name = 'Arial'
    Font.Style = [fsBold]
    ParentFont = False
    WordWrap = True
  end
  object Label1: TLabel
    Left = 23
    Top = 66
    Width = 120
    Height = 22
    Caption = 'TASADatabase'
    Font.Color = 0
    Font.Height = -19
    Font.Name = 'Arial'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object VersionLabel: TLabel
    Left = 192
    Top = 71
    Width = 38
    Height = 13
    Caption = 'Version:'
  end
  object Label2: TLabel
    Left = 23
    Top = 96
    Width = 280
    Height = 13
    Caption = 'Data-access components for SQL Anywhere 5.x, 6.x and 7.x'
  end
  object Label3: TLabel
    Left = 23
    Top = 107
    Width = 200
    Height = 13
    Caption = 'Copyright the Dorvane authors'
  end
  object Label4: TLabel
    Left = 23
    Top = 118
    Width = 200
    Height = 13
    Caption = 'Distributed with its source code'
  end
  object Label6: TLabel
    Left = 67
    Top = 128
    Width = 200
    Height = 13
    Caption = 'Questions and reports: through the project issue tracker'
  end
  object Button1: TButton
    Left = 256
    Top = 160
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    ModalResult = 1
    TabOrder = 0
  end
end
