object ConnParam: TConnParam
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Connect to Adaptive Server Anywhere'
  ClientHeight = 372
  ClientWidth = 335
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  HelpFile = 'dbcoen7.hlp'
  Position = poScreenCenter
  ActiveControl = UIDEdit
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  PixelsPerInch = 96
  TextHeight = 13
  object PageControl1: TPageControl
    Left = 0
    Top = 0
    Width = 335
    Height = 332
    ActivePage = LoginSheet
    TabOrder = 0
    object LoginSheet: TTabSheet
      Caption = 'Login'
      object UIDLabel: TLabel
        Left = 16
        Top = 20
        Width = 39
        Height = 13
        Caption = 'User ID:'
        FocusControl = UIDEdit
      end
      object PWDLabel: TLabel
        Left = 16
        Top = 52
        Width = 49
        Height = 13
        Caption = 'Password:'
        FocusControl = PWDEdit
      end
      object UIDEdit: TEdit
        Left = 104
        Top = 16
        Width = 201
        Height = 21
        HelpContext = 2
        TabOrder = 0
      end
      object PWDEdit: TEdit
        Left = 104
        Top = 48
        Width = 201
        Height = 21
        HelpContext = 3
        PasswordChar = '*'
        TabOrder = 1
      end
      object VerASA: TRadioGroup
        Left = 16
        Top = 84
        Width = 289
        Height = 89
        Caption = 'SQL Anywhere Version'
        ItemIndex = 0
        Items.Strings = (
          'Sybase SQL Anywhere 5.x'
          'Adaptive Server Anywhere 6.x'
          'Adaptive Server Anywhere 7.x')
        TabOrder = 2
        OnClick = VerASAClick
      end
      object LoginCB: TCheckBox
        Left = 16
        Top = 184
        Width = 177
        Height = 17
        Caption = 'Login prompt'
        HelpContext = 100
        TabOrder = 3
      end
    end
    object DatabaseSheet: TTabSheet
      Caption = 'Database'
      object ENGLabel: TLabel
        Left = 16
        Top = 20
        Width = 64
        Height = 13
        Caption = 'Server name:'
        FocusControl = ENGEdit
      end
      object StartLabel: TLabel
        Left = 16
        Top = 52
        Width = 45
        Height = 13
        Caption = 'Start line:'
        FocusControl = StartEdit
      end
      object DBNLabel: TLabel
        Left = 16
        Top = 84
        Width = 79
        Height = 13
        Caption = 'Database name:'
        FocusControl = DBNEdit
      end
      object DBFLabel: TLabel
        Left = 16
        Top = 116
        Width = 67
        Height = 13
        Caption = 'Database file:'
        FocusControl = DBFEdit
      end
      object ENGEdit: TEdit
        Left = 104
        Top = 16
        Width = 201
        Height = 21
        TabOrder = 0
      end
      object StartEdit: TEdit
        Left = 104
        Top = 48
        Width = 201
        Height = 21
        TabOrder = 1
      end
      object DBNEdit: TEdit
        Left = 104
        Top = 80
        Width = 201
        Height = 21
        TabOrder = 2
      end
      object DBFEdit: TEdit
        Left = 104
        Top = 112
        Width = 201
        Height = 21
        TabOrder = 3
      end
      object Button1: TButton
        Left = 230
        Top = 140
        Width = 75
        Height = 25
        Caption = 'Browse...'
        TabOrder = 4
        OnClick = Button1Click
      end
      object StopCB: TCheckBox
        Left = 16
        Top = 180
        Width = 289
        Height = 17
        Caption = 'Automaticaly shut down database after last disconnect'
        Checked = True
        State = cbChecked
        TabOrder = 5
      end
    end
    object NetworkSheet: TTabSheet
      Caption = 'Network'
      object NetLabel: TLabel
        Left = 16
        Top = 12
        Width = 289
        Height = 26
        AutoSize = False
        Caption = 'Select the network protocols and specify any protocol specific options where necessary.'
        WordWrap = True
      end
      object LTOLabel: TLabel
        Left = 16
        Top = 180
        Width = 82
        Height = 13
        Caption = 'Liveness timeout:'
        FocusControl = LTOEdit
      end
      object LTOUnit: TLabel
        Left = 192
        Top = 180
        Width = 40
        Height = 13
        Caption = 'seconds'
      end
      object BuffSizeLabel: TLabel
        Left = 16
        Top = 212
        Width = 55
        Height = 13
        Caption = 'Buffer size:'
        FocusControl = BuffSizeEdit
      end
      object BuffSizeUnit: TLabel
        Left = 192
        Top = 212
        Width = 26
        Height = 13
        Caption = 'bytes'
      end
      object BuffSpaceLabel: TLabel
        Left = 16
        Top = 244
        Width = 66
        Height = 13
        Caption = 'Buffer space:'
        FocusControl = BuffSpaceEdit
      end
      object BuffSpaceUnit: TLabel
        Left = 192
        Top = 244
        Width = 15
        Height = 13
        Caption = 'KB'
      end
      object TCPCB: TCheckBox
        Left = 16
        Top = 48
        Width = 81
        Height = 17
        Caption = 'TCP/IP'
        TabOrder = 0
        OnClick = TCPCBClick
        OnExit = TCPEditExit
      end
      object TCPEdit: TEdit
        Left = 104
        Top = 46
        Width = 201
        Height = 21
        Color = -2147483633
        Enabled = False
        TabOrder = 1
        OnExit = TCPEditExit
      end
      object SPXCB: TCheckBox
        Left = 16
        Top = 80
        Width = 81
        Height = 17
        Caption = 'SPX'
        TabOrder = 2
        OnClick = SPXCBClick
        OnExit = SPXCBExit
      end
      object SPXEdit: TEdit
        Left = 104
        Top = 78
        Width = 201
        Height = 21
        Color = -2147483633
        Enabled = False
        TabOrder = 3
        OnExit = SPXCBExit
      end
      object BIOSCB: TCheckBox
        Left = 16
        Top = 112
        Width = 81
        Height = 17
        Caption = 'NetBIOS'
        TabOrder = 4
        OnClick = BIOSCBClick
        OnExit = BIOSCBExit
      end
      object BIOSEdit: TEdit
        Left = 104
        Top = 110
        Width = 201
        Height = 21
        Color = -2147483633
        Enabled = False
        TabOrder = 5
        OnExit = BIOSCBExit
      end
      object ENCCB: TCheckBox
        Left = 16
        Top = 148
        Width = 289
        Height = 17
        Caption = 'Encrypt all network packets'
        TabOrder = 6
      end
      object LTOEdit: TSpinEdit
        Left = 120
        Top = 176
        Width = 65
        Height = 22
        Color = -2147483633
        Enabled = False
        MaxValue = 0
        MinValue = 0
        TabOrder = 7
        Value = 120
      end
      object BuffSizeEdit: TSpinEdit
        Left = 120
        Top = 208
        Width = 65
        Height = 22
        MaxValue = 16000
        MinValue = 280
        TabOrder = 8
        Value = 1024
      end
      object BuffSpaceEdit: TSpinEdit
        Left = 120
        Top = 240
        Width = 65
        Height = 22
        MaxValue = 0
        MinValue = 0
        TabOrder = 9
        Value = 10
      end
    end
    object AdvancedSheet: TTabSheet
      Caption = 'Advanced'
      object DBGFLabel: TLabel
        Left = 16
        Top = 52
        Width = 40
        Height = 13
        Caption = 'Log file:'
        Enabled = False
        FocusControl = DBGFEdit
      end
      object DBGCB: TCheckBox
        Left = 16
        Top = 16
        Width = 289
        Height = 17
        Caption = '&Display debugging information in log file'
        TabOrder = 0
        OnClick = DBGCBClick
      end
      object DBGFEdit: TEdit
        Left = 104
        Top = 48
        Width = 201
        Height = 21
        Color = -2147483633
        Enabled = False
        TabOrder = 1
      end
    end
  end
  object OkBtn: TButton
    Left = 172
    Top = 340
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    ModalResult = 1
    TabOrder = 1
  end
  object CancelBtn: TButton
    Left = 254
    Top = 340
    Width = 75
    Height = 25
    Cancel = True
    Caption = 'Cancel'
    ModalResult = 2
    TabOrder = 2
  end
  object OpenDialog1: TOpenDialog
    DefaultExt = '.db'
    Filter = 'ASA Database|*.db'
    Options = [ofHideReadOnly, ofShareAware, ofEnableSizing]
    Title = 'Select database file'
  end
end
