object Form1: TForm1
  I8 = -5
  I16 = 1000
  I32 = -100000
  I64 = 5000000000
  Hex = $7F
  Ext = 1.500000000000000000
  Big = 1E20
  Sng = 1.5s
  Cur = 15000c
  Dat = 45000.5d
  Str = 'it'#39's'#13#10'ok'
  Wide = 'caf'#233#55357#56832
  Long = 
    'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' +
    'bbb'
  Id = alClient
  B = True
  F = False
  N = nil
  Nu = Null
  S = [akLeft, akTop]
  E = []
  L = (
    1
    (
      'x')
    ())
  C = <
    item [1]
      Name = 'a'
    end
    item
    end>
  Bin = {
    00FF10}
  inline Frame1: TFrame1 [2]
    Font.Name = 'Tahoma'
  end
end
